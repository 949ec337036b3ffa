// System services mapped to Linux: the screen saver, the code page, starting a sibling program
// and the local time.
#pragma once

namespace platform {

// ---------------------------------------------------------------------------------------------
// System services.
bool getScreenSaverActive();
// Switching off suspends the X11 screen saver and takes an inhibit of the desktop's
// org.freedesktop.ScreenSaver service, each where there is one; the display server and the
// session bus undo them when the program ends, so a crash never leaves the saver off.
// notifyOthers: once switched, every top-level window the layer knows is posted
// msgSettingChange; without it nobody is told.
bool setScreenSaverActive(bool active, bool notifyOthers);
unsigned getAnsiCodePage();          // 932 for a Japanese locale, else 1252

enum class ProgramSearch { CurrentDirectoryOnly, Wide };
// Starts a program by bare file name, without a shell and without waiting. A name holding a
// path separator is refused. Wide: current directory, the system directory, the program's
// own directory, then PATH.
bool startProgram(const char* bareName, ProgramSearch search);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};
LocalTime getLocalTime();

}  // namespace platform
