// The window-system layer the program is written against: window classes and procedures,
// a message queue, device contexts with pens, fonts and bitmaps, menus, cursor and keyboard
// state, clipboard and system services. Implemented on Qt; no Qt type appears here.
// Dialogs, message boxes, common dialogs and printing are in platform/dialogs.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Handles. All are opaque; a null handle means "none" or "failed".
struct Window;
struct DeviceContext;
struct GdiObject;
struct Cursor;
struct Menu;
struct DeferredPositions;
struct MemoryBlock;
struct Module;

using WindowHandle = Window*;
using DialogHandle = Window*;          // a dialog is a window; its controls are child windows
using DcHandle = DeviceContext*;
using ObjectHandle = GdiObject*;       // pens, fonts, brushes and bitmaps
using PenHandle = GdiObject*;
using FontHandle = GdiObject*;
using BrushHandle = GdiObject*;
using BitmapHandle = GdiObject*;
using CursorHandle = Cursor*;
using MenuHandle = Menu*;
using DeferHandle = DeferredPositions*;
using MemoryHandle = MemoryBlock*;
using InstanceHandle = const Module*;

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Colours are packed 0x00BBGGRR, the classic order.
using ColourRef = std::uint32_t;
constexpr ColourRef rgb(int red, int green, int blue) {
    return static_cast<ColourRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int redOf(ColourRef c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(ColourRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(ColourRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// ---------------------------------------------------------------------------------------------
// Module resources: what an instance handle points at. The program builds one Module from its
// resource tables and hands it to the layer at entry; bitmaps, icons, menus and dialogs are
// found in it by name without regard to case.
struct ResourceFile {
    const char* name;               // "GapUp", "IBMP_1", "ICON_1"
    const unsigned char* bytes;     // the file's bytes: a BMP file for bitmaps and icons
    std::size_t size;
};

struct MenuTemplate;
struct DialogTemplate;              // declared in dialogs.h

struct Module {
    const ResourceFile* files = nullptr;
    std::size_t fileCount = 0;
    const MenuTemplate* const* menus = nullptr;
    std::size_t menuCount = 0;
    const DialogTemplate* const* dialogs = nullptr;
    std::size_t dialogCount = 0;
};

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
enum class StockObject { WhiteBrush, BlackPen, WhitePen, SystemFont };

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

// ---------------------------------------------------------------------------------------------
// Drawing. A window device context draws into the window's screen image; the screen only
// presents that image. Lines use 1-pixel solid pens and leave the end point undrawn.
// A null window gives a context for the whole screen: compatible bitmaps and contexts, the
// mapping mode and the device caps; it reads and draws nothing.
DcHandle getDc(WindowHandle window);
int releaseDc(WindowHandle window, DcHandle dc);

struct PaintInfo {
    DcHandle dc = nullptr;
    bool erase = false;
    Rect paintRect;
};
DcHandle beginPaint(WindowHandle window, PaintInfo& paint);    // validates the update region
bool endPaint(WindowHandle window, const PaintInfo& paint);

DcHandle createCompatibleDc(DcHandle dc);                      // null dc: compatible with the screen
bool deleteDc(DcHandle dc);

enum class PenStyle { Solid, Null };
PenHandle createPen(PenStyle style, int width, ColourRef colour);
ObjectHandle getStockObject(StockObject which);
// Returns the object previously selected of the same kind; null when the selection failed
// (for instance a null bitmap, or a bitmap into a window context).
ObjectHandle selectObject(DcHandle dc, ObjectHandle object);
bool deleteObject(ObjectHandle object);

struct FontSpec {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;            // 0 ANSI, 128 Shift-JIS, 255 OEM
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    const char* faceName = "";  // bytes in the character set's code page; "Helv", "System"
};
FontHandle createFont(const FontSpec& request);   // null when the layer cannot make it
// The desktop face a requested face name maps to (for tests and for the hint fonts).
const char* resolvedFontFamily(FontHandle font);

ColourRef setTextColour(DcHandle dc, ColourRef colour);        // returns the previous colour
ColourRef setBackgroundColour(DcHandle dc, ColourRef colour);
bool textOut(DcHandle dc, int x, int y, const char* text, int length);
bool moveTo(DcHandle dc, int x, int y, Point* previous);
bool lineTo(DcHandle dc, int x, int y);

constexpr unsigned ropSrcCopy = 0x00CC0020u;
constexpr int stretchColourOnColour = 3;
int setStretchBltMode(DcHandle dc, int mode);                   // returns the previous mode
bool bitBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source,
            int sourceX, int sourceY, unsigned rop);
bool stretchBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source,
                int sourceX, int sourceY, int sourceWidth, int sourceHeight, unsigned rop);

BitmapHandle createCompatibleBitmap(DcHandle dc, int width, int height);
BitmapHandle loadBitmap(InstanceHandle instance, const char* name);    // case-insensitive
bool bitmapSize(BitmapHandle bitmap, int& width, int& height);

constexpr int mmText = 1;
int getMapMode(DcHandle dc);
int setMapMode(DcHandle dc, int mode);

enum class DeviceCap { HorzSizeMm, VertSizeMm, HorzRes, VertRes, LogPixelsX, LogPixelsY, BitsPixel };
int getDeviceCaps(DcHandle dc, DeviceCap cap);

// Device-independent bitmaps in the classic packed layout: a 40-byte header, the colour table,
// then bottom-up rows padded to 4 bytes. Only 4 bits per pixel with 16 colours is needed.
#pragma pack(push, 1)
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 4;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
struct RgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};
struct BitmapInfo {
    BitmapInfoHeader header;
    RgbQuad colours[16];
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(BitmapInfo) == 104);

// The standard 16-colour table, in index order (black, dark red, dark green, olive, navy,
// purple, teal, silver, grey, red, lime, yellow, blue, magenta, cyan, white).
const RgbQuad* standardPalette16();

// An uninitialised device bitmap of the header's size in the screen's format.
BitmapHandle createDeviceBitmap(DcHandle dc, const BitmapInfoHeader& header);
// With bits null: fills info's header (sizeImage included) and colour table for 4-bit
// output and returns the row count. Otherwise writes rows [startRow, startRow + rows) of the
// bitmap as packed 4-bit rows, each pixel mapped to the nearest of the 16 colours.
int getDibBits(DcHandle dc, BitmapHandle bitmap, int startRow, int rows, void* bits,
               BitmapInfo* info);
int stretchDibBits(DcHandle dc, int x, int y, int width, int height, int sourceX, int sourceY,
                   int sourceWidth, int sourceHeight, const void* bits, const BitmapInfo* info,
                   unsigned rop);

// ---------------------------------------------------------------------------------------------
// Movable memory blocks.
constexpr unsigned gmemMoveable = 0x0002;
constexpr unsigned gmemZeroInit = 0x0040;
MemoryHandle globalAlloc(unsigned flags, std::size_t bytes);
void* globalLock(MemoryHandle block);
bool globalUnlock(MemoryHandle block);
MemoryHandle globalFree(MemoryHandle block);                   // null on success
std::size_t globalSize(MemoryHandle block);

// ---------------------------------------------------------------------------------------------
// Clipboard.
bool openClipboard(WindowHandle owner);
bool emptyClipboard();
bool setClipboardBitmap(BitmapHandle bitmap);   // the clipboard owns the bitmap afterwards
bool closeClipboard();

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

// The "system directory" of the configuration files (an environment-configurable folder).
int getSystemDirectory(char* buffer, int size);
// The "Windows directory", the folder of the system's own ini files: on this layer the same
// folder as the system directory. Same buffer rules.
int getWindowsDirectory(char* buffer, int size);
// Reads one entry of an ini-style file; returns the length copied.
int readIniString(const char* section, const char* key, const char* defaultValue,
                  char* buffer, int size, const char* filePath);

}  // namespace platform
