// The Tools menu's three sibling programs: a solid calculator, an image-capture tool and a
// bitmap viewer that ship beside the program. Each is started by its bare file name from the
// current directory only, without a shell, and never waited for or talked to.
#pragma once

#include "platform/platform.h"

namespace zephos {

struct SiblingTool {
    int command;
    const char* fileName;         // started from the current directory, never from PATH
    const char* failureMessage;   // in an "Error" box with the stop icon
};

// The tool a menu command starts, or null.
const SiblingTool* siblingTool(int command);

// Starts the tool and returns at once; a tool that is missing or cannot be executed gets its
// message box, owned by the main window, and nothing else happens.
void startSiblingTool(platform::WindowHandle mainWindow, const SiblingTool& tool);

void startSolidCalculator(platform::WindowHandle mainWindow);
void startImageCapture(platform::WindowHandle mainWindow);
void startBitmapViewer(platform::WindowHandle mainWindow);

}  // namespace zephos
