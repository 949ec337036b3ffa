// The main window: program entry, the window procedure with its command table, resizing,
// menu enabling, and the clean-up at exit.
#pragma once

#include "platform/windows.h"
#include "shell/build_variant.h"

namespace zephos {

inline constexpr const char* mainWindowClassName = "Ion Scattering Monte Carlo Simulation";
inline constexpr const char* mainWindowTitle = "Ion Scattering Monte Carlo Simulation";
inline constexpr const char* toolBarClassName = "IconBarWindow";

// Registers the classes, creates the main window and the tool bar, prepares the print
// record and runs the message loop; returns the exit code (0).
int programEntry(platform::InstanceHandle instance, int showCommand, const BuildVariant& variant);
// The two halves of the entry: everything before the message loop (false when the main
// window cannot be made), and the loop itself. The variant is the program's for its life.
bool createProgramWindows(platform::InstanceHandle instance, int showCommand,
                          const BuildVariant& variant = zephos32Variant);
int runMessageLoop();

std::intptr_t mainWindowProc(platform::WindowHandle window, const platform::Message& message);

using CommandHandler = void (*)(platform::WindowHandle mainWindow);
// The handler of a command number, or null for a number outside the table.
CommandHandler commandHandler(int command);

void resizeMainWindow(platform::WindowHandle window);
void updateMenuItems(platform::WindowHandle window);
void cleanUpAndQuit(platform::WindowHandle window);

// The creation rectangle of the main window: 5 % in from the screen's top-left corner,
// 90 % of its size, each product truncated toward zero.
platform::Rect initialWindowRect(int screenWidth, int screenHeight);

}  // namespace zephos
