// Windows and their messages: the application object, message ids and codes, window classes
// and windows, the message queue, menus, cursor and keyboard state. Implemented on Qt.
#pragma once

#include "platform/types.h"

#include <vector>

namespace platform {

// Owns the Qt application object. Make exactly one, first thing in main().
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Messages.
enum MessageId : unsigned {
    msgNull = 0,
    msgCreate,       // lParam: the createParam given to createWindow (void* as intptr_t)
    msgDestroy,
    msgMove,         // lParam: makeLParam(client origin x, y) in screen coordinates
    msgSize,         // wParam: sizeRestored / sizeMinimized / sizeMaximized; lParam: makeLParam(w, h)
    msgPaint,
    msgClose,
    msgQuit,         // wParam: exit code
    msgSetCursor,    // wParam: the window under the cursor (WindowHandle as uintptr_t)
    msgCommand,      // wParam: makeWParam(id, notification); lParam: the control window or 0
    msgInitMenu,     // wParam: the menu (MenuHandle as uintptr_t)
    msgMenuSelect,   // wParam: makeWParam(item id, flags); lParam: the menu
    msgDrawItem,     // wParam: control id; lParam: const DrawItemInfo*
    msgHScroll,      // wParam: makeWParam(scroll code, thumb position); lParam: the scroll bar
    msgInitDialog,   // wParam: the control that gets the focus; lParam: the dialog's init param
    msgSettingChange,   // a system setting was changed and announced (the screen saver's)
    msgUser = 0x400
};

struct Message {
    WindowHandle window = nullptr;
    unsigned id = msgNull;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

constexpr std::uintptr_t makeWParam(unsigned low, unsigned high) {
    return static_cast<std::uintptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr std::intptr_t makeLParam(unsigned low, unsigned high) {
    return static_cast<std::intptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned loWord(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFFu); }
constexpr unsigned hiWord(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }

// msgSize kinds
constexpr unsigned sizeRestored = 0;
constexpr unsigned sizeMinimized = 1;
constexpr unsigned sizeMaximized = 2;

// Notification codes carried in the high word of msgCommand's wParam.
constexpr unsigned bnClicked = 0;
constexpr unsigned enSetFocus = 0x0100;
constexpr unsigned enKillFocus = 0x0200;
constexpr unsigned enChange = 0x0300;
constexpr unsigned cbnSelChange = 1;
constexpr unsigned cbnSetFocus = 3;
constexpr unsigned cbnKillFocus = 4;
constexpr unsigned cbnEditChange = 5;

// Scroll codes carried in the low word of msgHScroll's wParam.
constexpr unsigned sbLineLeft = 0;
constexpr unsigned sbLineRight = 1;
constexpr unsigned sbPageLeft = 2;
constexpr unsigned sbPageRight = 3;
constexpr unsigned sbThumbPosition = 4;
constexpr unsigned sbThumbTrack = 5;
constexpr unsigned sbLeft = 6;
constexpr unsigned sbRight = 7;
constexpr unsigned sbEndScroll = 8;

// Owner-drawn button request (msgDrawItem).
constexpr unsigned odtButton = 4;
constexpr unsigned odaDrawEntire = 1;
constexpr unsigned odaSelect = 2;
constexpr unsigned odaFocus = 4;
constexpr unsigned odsSelected = 1;
constexpr unsigned odsDisabled = 4;
constexpr unsigned odsFocus = 0x10;

struct DrawItemInfo {
    unsigned controlType = odtButton;
    int controlId = 0;
    unsigned itemAction = 0;   // odaDrawEntire | odaSelect | odaFocus
    unsigned itemState = 0;    // odsSelected | odsDisabled | odsFocus
    WindowHandle item = nullptr;
    DcHandle dc = nullptr;     // draws into the button's area of its top-level window's image
    Rect itemRect;             // in the button's own coordinates: (0, 0, width, height)
};

using WindowProc = std::intptr_t (*)(WindowHandle window, const Message& message);

// ---------------------------------------------------------------------------------------------
// Window classes and windows.
constexpr unsigned csVRedraw = 0x0001;
constexpr unsigned csHRedraw = 0x0002;
constexpr unsigned csParentDc = 0x0080;

constexpr unsigned wsOverlapped = 0x00000000u;
constexpr unsigned wsPopup = 0x80000000u;
constexpr unsigned wsChild = 0x40000000u;
constexpr unsigned wsMinimize = 0x20000000u;
constexpr unsigned wsVisible = 0x10000000u;
constexpr unsigned wsDisabled = 0x08000000u;
constexpr unsigned wsClipChildren = 0x02000000u;
constexpr unsigned wsCaption = 0x00C00000u;
constexpr unsigned wsSysMenu = 0x00080000u;
constexpr unsigned wsThickFrame = 0x00040000u;
constexpr unsigned wsMinimizeBox = 0x00020000u;
constexpr unsigned wsMaximizeBox = 0x00010000u;
constexpr unsigned wsOverlappedWindow =
    wsOverlapped | wsCaption | wsSysMenu | wsThickFrame | wsMinimizeBox | wsMaximizeBox;
// Button styles for child windows of class "BUTTON".
constexpr unsigned bsPushButton = 0x0;
constexpr unsigned bsOwnerDraw = 0xB;

enum class StandardCursor { Arrow, Wait };

struct WindowClass {
    unsigned style = 0;
    WindowProc procedure = nullptr;
    InstanceHandle instance = nullptr;
    const char* iconName = nullptr;      // resource name, or null for none
    CursorHandle cursor = nullptr;
    BrushHandle background = nullptr;    // null: the window erases to white
    const char* menuName = nullptr;      // resource name of a MenuTemplate, or null
    const char* className = nullptr;
};

bool registerClass(const WindowClass& windowClass);

// The predefined class "BUTTON" exists without registration. A child's id is passed as
// menuOrId; a top-level window with menuOrId 0 gets its class's menu.
WindowHandle createWindow(unsigned exStyle, const char* className, const char* title,
                          unsigned style, int x, int y, int width, int height,
                          WindowHandle parent, std::intptr_t menuOrId, InstanceHandle instance,
                          void* createParam);
bool destroyWindow(WindowHandle window);

constexpr int swHide = 0;
constexpr int swShowNormal = 1;
constexpr int swShowMinimized = 2;
constexpr int swShowMaximized = 3;
constexpr int swShow = 5;
constexpr int swMinimize = 6;
constexpr int swRestore = 9;
constexpr int swShowDefault = 10;
bool showWindow(WindowHandle window, int showCommand);
bool updateWindow(WindowHandle window);                         // delivers a pending paint now
bool invalidateRect(WindowHandle window, const Rect* rect, bool erase);  // null rect: all
bool validateRect(WindowHandle window, const Rect* rect);
bool enableWindow(WindowHandle window, bool enable);            // returns whether it was disabled
bool isWindowEnabled(WindowHandle window);
bool isWindowVisible(WindowHandle window);
bool isIconic(WindowHandle window);
bool getClientRect(WindowHandle window, Rect& rect);            // (0, 0, width, height)
bool getWindowRect(WindowHandle window, Rect& rect);            // screen coordinates, frame included
WindowHandle getParent(WindowHandle window);
int getDlgCtrlId(WindowHandle window);
InstanceHandle getWindowInstance(WindowHandle window);
MenuHandle getMenu(WindowHandle window);

constexpr unsigned swpNoSize = 0x0001;
constexpr unsigned swpNoMove = 0x0002;
constexpr unsigned swpNoZOrder = 0x0004;
constexpr unsigned swpNoActivate = 0x0010;
bool setWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width,
                  int height, unsigned flags);
bool moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
DeferHandle beginDeferWindowPos(int count);
DeferHandle deferWindowPos(DeferHandle batch, WindowHandle window, WindowHandle insertAfter,
                           int x, int y, int width, int height, unsigned flags);
bool endDeferWindowPos(DeferHandle batch);

enum class SystemMetric {
    ScreenWidth,      // cxScreen
    ScreenHeight,     // cyScreen
    CaptionButtonHeight,  // cySize
    FrameWidth,       // cxFrame
    FrameHeight,      // cyFrame
    BorderWidth,      // cxBorder
    BorderHeight,     // cyBorder
};
int getSystemMetrics(SystemMetric metric);
// Whether the window system tells a window where it stands on the screen. Wayland does not:
// a window's position there always reads as the origin (its frame's edges around it), and the
// compositor keeps every window on its output.
bool windowPositionsKnown();

// ---------------------------------------------------------------------------------------------
// The message queue. Only getMessage loops and modal loops (dialogs, message boxes) dispatch.
bool getMessage(Message& message);          // false when the quit message arrives
bool peekMessage(Message& message, bool remove);
void translateMessage(const Message& message);
std::intptr_t dispatchMessage(const Message& message);
void postQuitMessage(int exitCode);
int quitExitCode();                         // the code of the quit message getMessage stopped on
bool postMessage(WindowHandle window, unsigned id, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t sendMessage(WindowHandle window, unsigned id, std::uintptr_t wParam,
                          std::intptr_t lParam);
std::intptr_t defWindowProc(WindowHandle window, const Message& message);

// ---------------------------------------------------------------------------------------------
// Menus. A template is plain data; the layer builds the menu bar from it.
enum class MenuItemKind { Item, Separator, Popup };
constexpr unsigned mfHelp = 0x4000;      // right-justified on the menu bar

struct MenuItemTemplate {
    MenuItemKind kind = MenuItemKind::Item;
    const char* text = nullptr;          // "&" marks the mnemonic
    int commandId = 0;
    std::vector<MenuItemTemplate> items; // for pop-ups
    unsigned flags = 0;
};

struct MenuTemplate {
    const char* name;
    std::vector<MenuItemTemplate> items;
};

constexpr unsigned mfByCommand = 0x0000;
constexpr unsigned mfEnabled = 0x0000;
constexpr unsigned mfGrayed = 0x0001;
constexpr unsigned mfDisabled = 0x0002;
// Returns the previous state (mfEnabled or mfGrayed), or -1 when there is no such item.
int enableMenuItem(MenuHandle menu, int commandId, unsigned flags);
bool isMenuItemEnabled(MenuHandle menu, int commandId);

// ---------------------------------------------------------------------------------------------
// Cursor and keyboard.
CursorHandle loadCursor(StandardCursor which);
CursorHandle setCursor(CursorHandle cursor);   // returns the previous cursor
bool getCursorPos(Point& point);               // screen coordinates
bool screenToClient(WindowHandle window, Point& point);

constexpr int vkEscape = 0x1B;
// Bit 0x8000: the key is down now; bit 0x0001: pressed since the last call. While a command
// runs, an Escape press is latched by the layer and reported here once.
short getAsyncKeyState(int virtualKey);

}  // namespace platform
