// The Tools menu's three sibling programs: a solid calculator, an image-capture tool and a
// bitmap viewer that ship beside the program. Each is started by its bare file name, without a
// shell, and never waited for or talked to; the names and where they are looked for are the
// build variant's.
#pragma once

#include "platform/types.h"
#include "shell/build_variant.h"

#include <optional>

namespace zephos {

struct SiblingTool {
    int command;
    const char* fileName;         // a bare name, never a path
    const char* failureMessage;   // in an "Error" box with the stop icon
};

// The tool a menu command starts in the given build, or none.
std::optional<SiblingTool> siblingTool(int command, const BuildVariant& variant);

// Starts the tool and returns at once; a tool that is missing or cannot be executed gets its
// message box, owned by the main window, and nothing else happens.
void startSiblingTool(platform::WindowHandle mainWindow, const SiblingTool& tool);

void startSolidCalculator(platform::WindowHandle mainWindow);
void startImageCapture(platform::WindowHandle mainWindow);
void startBitmapViewer(platform::WindowHandle mainWindow);

}  // namespace zephos
