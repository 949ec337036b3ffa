// Hooks into the window-system layer for the project's tests and the test driver: read a window's
// screen image, press Escape, set the screen size and a window's rectangle, count presents, read
// titles and menus, work buttons, menus and the mouse as a user would, and look at the cursor.
#pragma once

#include "platform/windows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::hooks {

// A copy of what a window shows: its client area as read from its top-level's image
// (a child window: its rectangle of that image). Pixels are 0x00RRGGBB, row by row.
struct ScreenCopy {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    ColourRef pixel(int x, int y) const;   // as a ColourRef; white outside
    bool valid() const { return width > 0 && height > 0; }
};
ScreenCopy readScreen(WindowHandle window);
ColourRef screenPixel(WindowHandle window, int x, int y);
// Writes the copy as a PNG file (for looking at failures).
bool saveScreen(WindowHandle window, const char* path);

// Escape: a press now (seen by the next getAsyncKeyState), a press at the n-th poll from now
// (n >= 1), or the key held down / let go.
void pressEscape();
void pressEscapeAtPoll(int pollsFromNow);
void holdEscape(bool down);
// Whether the layer counts as busy (inside a dispatched command, no modal loop above it).
bool busy();
// Runs the action inside the n-th Escape poll from now (n >= 1), as if the user did something
// at that moment of a run: the layer's own event handling then goes on as it would.
void callAtPoll(int pollsFromNow, std::function<void()> action);

// The reported screen size (getSystemMetrics); 0, 0 returns to the real screen.
void setScreenSize(int width, int height);
// Places a top-level window as the user or the window manager would (the frame rectangle in
// screen coordinates): size and move messages are queued, not sent.
bool placeWindow(WindowHandle window, const Rect& frame);
// Minimises or restores a top-level as the user or the window manager would (not through
// showWindow): the size message is queued, not sent.
bool minimiseAsUser(WindowHandle window);
bool restoreAsUser(WindowHandle window);

// The layer's objects the program holds now: live windows (child windows included), device
// contexts handed out and not released or deleted, and pens, fonts and bitmaps made and not
// deleted (stock objects not counted).
struct LiveObjects {
    int windows = 0;
    int contexts = 0;
    int pens = 0;
    int fonts = 0;
    int bitmaps = 0;
    bool operator==(const LiveObjects&) const = default;
};
LiveObjects liveObjects();

// Presents (client-area repaints on screen) so far.
long presentCount();
// Runs Qt's event processing once, presenting what is due.
void processEvents();
// Messages waiting in the queue (posted ones; pending paints not counted).
std::size_t queuedMessageCount();
// Whether the window has a pending paint (an update region).
bool hasPendingPaint(WindowHandle window);

std::string windowTitle(WindowHandle window);
WindowHandle findTopLevelWindow(const char* className);

struct MenuItemState {
    int depth = 0;                   // 0: on the bar
    MenuItemKind kind = MenuItemKind::Item;
    std::string text;                // with its "&"
    int commandId = 0;
    bool enabled = true;
};
std::vector<MenuItemState> menuItems(WindowHandle window);
// As the user opening the bar's pop-up number index (from 0): the window gets msgInitMenu.
bool openMenu(WindowHandle window, int index);
// Opens the menu holding the command, moves onto it and chooses it, as a user would: false when
// the item is greyed or missing (then no command is posted).
bool chooseMenuCommand(WindowHandle window, int commandId);

// The mouse over a top-level's client area (coordinates of that client area): moving posts the
// set-cursor message to the window under it, pressing and releasing work a button there.
void mouseMove(WindowHandle topLevel, int x, int y);
void mouseDown(WindowHandle topLevel, int x, int y);
void mouseUp(WindowHandle topLevel, int x, int y);
// The pointer moved onto a top-level's menu bar, x pixels from its left end: a real mouse
// event to the bar, as the display server would send.
bool mouseMoveOverMenuBar(WindowHandle topLevel, int x);
// Press and release on the middle of a child button (queued; dispatch to see the effects).
bool clickButton(WindowHandle button);
bool buttonShownPressed(WindowHandle button);

// Every createFont from now on fails (true) or works again (false).
void refuseFontCreation(bool refuse);
// A screen saver of the layer's own, active or not, in place of the display's (for displays
// without one); endStandInScreenSaver returns to the display's. standInScreenSaverActive:
// its state now.
void useStandInScreenSaver(bool active);
void endStandInScreenSaver();
bool standInScreenSaverActive();

// The cursor the program set last, and whether the wait cursor is showing.
CursorHandle currentCursor();
bool waitCursorShown();

}  // namespace platform::hooks
