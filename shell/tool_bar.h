// The tool bar: eight owner-drawn picture buttons along the top of the main window, six of
// them repeating menu commands, and the hint line written beside them.
#pragma once

#include "platform/windows.h"
#include "resources/resource_ids.h"

namespace zephos {

inline constexpr int toolButtonCount = 8;
inline constexpr int firstToolButtonId = toolButton::leftSpacer;
inline constexpr int toolButtonHeight = 20;
inline constexpr int hintX = 224;

struct ToolButton {
    platform::WindowHandle window = nullptr;
    char normalBitmap[12] = "";
    char pressedBitmap[12] = "";
    char disabledBitmap[12] = "";
};

// The buttons, indexed by child id - firstToolButtonId.
ToolButton* toolButtons();

std::intptr_t toolBarProc(platform::WindowHandle window, const platform::Message& message);

// Erases the last hint and writes the one for the button under the cursor.
void showToolBarHint(platform::WindowHandle mainWindow);

// Where the hints are written and erased for a display language (the build's y; x = hintX).
int toolBarHintY(int displayLanguage);

// The last hint drawn ("" at start).
const char* currentHintText();

// The command a button sends, or 0 for the spacers and unknown ids.
int toolButtonCommand(int childId);

// The hint for a cursor at (x, y) in the main window's client area, or null for none.
const char* toolBarHintAt(int x, int y, int borderHeight, bool hasSimulationPicture);

}  // namespace zephos
