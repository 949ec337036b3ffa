// The desktop's screen-saver service on the session bus (desktop_screen_saver.cpp), one of the
// two holds that setScreenSaverActive takes (system_services.cpp); the other is the X11
// display's (x11_screen_saver.cpp).
#pragma once

namespace platform {

// Whether the session bus has an org.freedesktop.ScreenSaver service. Only a bus the session
// names is asked.
bool desktopScreenSaverPresent();
// Whether this process holds an inhibit of the service.
bool desktopScreenSaverHeld();
// Takes an inhibit (true once held); gives it back. The bus ends the inhibit with this
// process's connection, so a crash never leaves the saver held off.
bool holdDesktopScreenSaver();
void releaseDesktopScreenSaver();

}  // namespace platform
