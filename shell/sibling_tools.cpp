// Starting the sibling tools through the layer's program start, which spawns the file itself:
// no shell reads the name. zephos32 looks in the current directory only; zephos16 also in the
// system's folder, the program's own folder and the search path, in that order.
#include "shell/sibling_tools.h"

#include "platform/dialogs.h"
#include "resources/resource_ids.h"
#include "shell/program_state.h"

namespace zephos {

namespace {

SiblingTool toolOf(int command, const SiblingToolName& name) {
    return {command, name.fileName, name.failureMessage};
}

}  // namespace

std::optional<SiblingTool> siblingTool(int command, const BuildVariant& variant) {
    switch (command) {
    case command::solidCalculator: return toolOf(command, variant.solidCalculator);
    case command::imageCapture: return toolOf(command, variant.imageCapture);
    case command::bitmapViewer: return toolOf(command, variant.bitmapViewer);
    default: return std::nullopt;
    }
}

void startSiblingTool(platform::WindowHandle mainWindow, const SiblingTool& tool) {
    if (!platform::startProgram(tool.fileName, programState().variant->toolSearch)) {
        platform::messageBox(mainWindow, tool.failureMessage, "Error",
                             platform::mbOk | platform::mbIconHand);
    }
}

namespace {

void startTool(platform::WindowHandle mainWindow, int command) {
    startSiblingTool(mainWindow, *siblingTool(command, *programState().variant));
}

}  // namespace

void startSolidCalculator(platform::WindowHandle mainWindow) {
    startTool(mainWindow, command::solidCalculator);
}

void startImageCapture(platform::WindowHandle mainWindow) {
    startTool(mainWindow, command::imageCapture);
}

void startBitmapViewer(platform::WindowHandle mainWindow) {
    startTool(mainWindow, command::bitmapViewer);
}

}  // namespace zephos
