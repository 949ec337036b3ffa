// The two holds on the screen saver that getScreenSaverActive and setScreenSaverActive join
// (desktop_screen_saver.cpp): the X server's screen-saver extension, where the display is X11
// (x11_screen_saver.cpp, kept apart from Qt's names), and the desktop's screen-saver service.
#pragma once

namespace platform {

// Whether the X11 display's screen saver would come on: a timeout is set and this program
// has not suspended it. False where the display is not X11.
bool x11ScreenSaverActive();
// Suspends the X11 screen saver (or lets it go again); the server undoes the suspension when
// this client disconnects. True where there is no X11 display; false when the server lacks
// the extension.
bool suspendX11ScreenSaver(bool suspend);

}  // namespace platform
