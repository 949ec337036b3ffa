// The Help menu's three boxes (About, How to Use, Version): fixed texts in plain message boxes
// owned by the main window, each clearing the one-shot repaint skip once it is closed.
#pragma once

#include "platform/types.h"

namespace zephos {

// The texts and captions exactly as the boxes show them (lines separated by a line feed).
inline constexpr const char* aboutCaption = "About";
inline constexpr const char* howToUseCaption = "How to Use";
inline constexpr const char* versionCaption = "Version";
const char* aboutText();
const char* howToUseText();
const char* versionText();

void showAbout(platform::WindowHandle mainWindow);
void showHowToUse(platform::WindowHandle mainWindow);
void showVersion(platform::WindowHandle mainWindow);

}  // namespace zephos
