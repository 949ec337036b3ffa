// Starting the sibling tools through the layer's program start, which spawns the file of the
// current directory itself: no shell reads the name and no search path is consulted.
#include "shell/sibling_tools.h"

#include "platform/dialogs.h"
#include "resources/resource_ids.h"

namespace zephos {

namespace {

constexpr SiblingTool siblingTools[] = {
    {command::solidCalculator, "solcalc32.exe", "Cannot execute SOLCALC32.EXE."},
    {command::imageCapture, "imgcap32.exe", "Cannot execute IMGCAP32.EXE."},
    {command::bitmapViewer, "picview32.exe", "Cannot execute PICVIEW32.EXE."},
};

}  // namespace

const SiblingTool* siblingTool(int command) {
    for (const SiblingTool& tool : siblingTools) {
        if (tool.command == command) {
            return &tool;
        }
    }
    return nullptr;
}

void startSiblingTool(platform::WindowHandle mainWindow, const SiblingTool& tool) {
    if (!platform::startProgram(tool.fileName, platform::ProgramSearch::CurrentDirectoryOnly)) {
        platform::messageBox(mainWindow, tool.failureMessage, "Error",
                             platform::mbOk | platform::mbIconHand);
    }
}

void startSolidCalculator(platform::WindowHandle mainWindow) {
    startSiblingTool(mainWindow, *siblingTool(command::solidCalculator));
}

void startImageCapture(platform::WindowHandle mainWindow) {
    startSiblingTool(mainWindow, *siblingTool(command::imageCapture));
}

void startBitmapViewer(platform::WindowHandle mainWindow) {
    startSiblingTool(mainWindow, *siblingTool(command::bitmapViewer));
}

}  // namespace zephos
