// Internal records of the window-system layer, shared by its own sources only (the core and the
// dialogs half): windows, device contexts, drawing objects, menus, the busy and modal-loop state,
// and the helpers the dialogs, message boxes and the printer context build on.
#pragma once

#include "platform/drawing.h"
#include "platform/windows.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPaintDevice;
class QPrinter;

namespace platform {

// ---------------------------------------------------------------------------------------------
// Window classes. "BUTTON" is built in (its procedure is the layer's own buttonProc).
struct ClassRecord {
    std::string name;
    WindowClass info;            // procedure, style, instance, cursor, background
    std::string iconName;
    std::string menuName;
};
const ClassRecord* findClass(const char* name);   // case-insensitive; null when unknown

// ---------------------------------------------------------------------------------------------
// Windows.
enum class WindowKind {
    TopLevel,   // a frame widget presenting `screen`; the client area is the image
    Child,      // a rectangle of its top-level's image (tool bar, owner-drawn buttons)
    Wrapped,    // an existing Qt widget (a dialog, or one of its controls) given a handle
};

class TopLevelWidget;   // the frame: menu bar above the client widget (window_widgets.h)
class ClientWidget;     // presents the image (window_widgets.h)

struct Window {
    WindowKind kind = WindowKind::Child;
    const ClassRecord* windowClass = nullptr;   // null for wrapped widgets
    WindowProc procedure = nullptr;             // null: defWindowProc only
    std::string className;
    std::string title;
    unsigned style = 0;
    unsigned exStyle = 0;
    InstanceHandle instance = nullptr;
    int controlId = 0;
    void* createParam = nullptr;

    Window* parent = nullptr;            // dialogs: their owner; controls: their dialog
    std::vector<Window*> children;       // creation order

    bool enabled = true;
    bool visible = false;
    bool iconic = false;
    bool maximized = false;
    bool destroying = false;

    // Child windows: the rectangle in the parent's client coordinates. Top-levels: the client
    // area in screen coordinates (kept in step with the client widget).
    QRect rect;

    // Pending paint: the update region in the window's own client coordinates.
    QRegion updateRegion;
    bool eraseBackground = false;
    // A paint delivered and left unvalidated is offered again no sooner than this.
    std::chrono::steady_clock::time_point nextPaintAt{};
    bool sizeNotified = false;           // msgSize/msgMove sent at least once
    bool shrinkPending = false;          // the image is kept larger than the client until the command ends
    unsigned long serial = 0;            // tells a reused address from the window it had

    Menu* menu = nullptr;                // top-levels with a menu bar

    // Top-levels only.
    TopLevelWidget* frame = nullptr;
    QWidget* client = nullptr;           // the ClientWidget presenting `screen`
    QImage screen;                       // the client area, Format_RGB32, always client-sized
    QRect dirty;                         // image area changed since the last present
    std::vector<DeviceContext*> openDcs; // window DCs drawing into `screen` right now
    // `screen`'s pixels as last looked up for the direct line path, valid while pixelGeneration
    // matches the layer's (it changes when an image is reallocated and after every event pump).
    uchar* pixels = nullptr;
    qsizetype stride = 0;
    int pixelsWidth = 0;
    int pixelsHeight = 0;
    unsigned pixelGeneration = 0;
    CursorHandle cursor = nullptr;       // the class cursor
    QSize requestedFrame;                // frame size asked for before the platform's border was known

    // Wrapped widgets (and the frame of a top-level): the Qt widget. QPointer: it may be
    // deleted by Qt (a dialog closing) before the handle is released.
    QPointer<QWidget> widget;

    // "BUTTON" state.
    bool buttonPressed = false;          // shown selected
    bool buttonTracking = false;         // the mouse went down on it and is held

    // Free for the dialogs half (its per-dialog record: procedure, result, template).
    void* extra = nullptr;
};

bool isLiveWindow(const Window* window);     // the handle names a window not yet destroyed

// Gives an existing widget (a dialog, or a control of a dialog) a window handle so that handles,
// getDlgItem (children by controlId), enableWindow, isWindowVisible, getWindowRect and
// getParent work on it. The widget is not owned: releaseWrappedWindow forgets the record (and
// its wrapped children) without deleting the widget; the record is also forgotten by itself
// when the widget is destroyed. procedure may be null.
Window* wrapWidget(QWidget* widget, Window* parent, int controlId, const char* className,
                   WindowProc procedure = nullptr);
void releaseWrappedWindow(Window* window);

// The Qt widget of a handle: a wrapped widget itself, the frame widget of a top-level, null for
// a child window (it has no widget of its own; it is part of its top-level's image).
QWidget* widgetOf(WindowHandle window);
// The top-level Qt widget to use as a parent/owner for a dialog or message box: walks up from
// any handle (child windows included). Null for a null handle.
QWidget* ownerWidgetOf(WindowHandle window);
// The top-level (image owning) window of a child; the window itself for top-levels and wrapped.
Window* topLevelOf(Window* window);
Window* findChildById(Window* parent, int controlId);

// Puts a style on the application that makes each of its standard icons once for the process
// and otherwise draws as the style it wraps (shared_icons.cpp).
void shareStandardIcons();
// The icon of that name, made by make the first time it is asked for and kept until the
// application ends (shared_icons.cpp); safe on any thread.
QIcon sharedIcon(const QString& name, const std::function<QIcon()>& make);

// ---------------------------------------------------------------------------------------------
// Busy and modal state.
//
// "Busy" means the program is inside a dispatched or sent message and no modal loop is open
// above it. While busy, an application-wide event filter swallows keyboard input and latches an
// Escape press for getAsyncKeyState; Qt events that become layer messages (size, move, close,
// paint requests) are only queued. Mouse input is swallowed while a command runs; while only a
// short message is handled (a paint, a set-cursor, a button's own mouse message, all of which
// may draw and so pump events), the mouse on a window's image still reaches it, since it is
// only queued there, so that a click arriving just then is not lost.
//
// A modal loop (a dialog's exec, a message box) must run inside a ModalLoopScope. While the scope
// lives: the program is not busy (input reaches the modal widget; Escape is not latched), and the
// layer dispatches its queued messages and pending paints for the program's windows from queued
// calls of the Qt event loop, as the program's own message loop would. Scopes nest. Create it
// right before exec()/open-and-wait and let it end right after.
class ModalLoopScope {
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

private:
    int savedBusyDepth_;
    int savedCommandDepth_;
};
bool isBusy();
// Busy with a command (a menu or button command runs), not only with a short message such as
// a paint or a set-cursor.
bool commandRunning();
bool inModalLoop();

// Calls a window's procedure (or defWindowProc) as sendMessage does: counts as busy.
std::intptr_t callWindowProcedure(Window* window, const Message& message);

// The throttled present pump: presents changed image areas and runs processEvents at most about
// 60 times a second. Drawing calls and Escape polls call it; the dialogs half may call it too.
void pumpIfDue();
// Presents every top-level's changed area now (used by the message loop before it waits).
void presentAll();
// Called where control goes back to the program after Qt has drawn or handled events in the
// middle of its work: Qt's wide vector code may leave the upper halves of the vector
// registers in use, and the program's own scalar floating point, plain SSE, then runs with a
// false dependency on them (a windowed run measured about a tenth slower). This clears them
// where the processor has them.
void settleVectorState();

// ---------------------------------------------------------------------------------------------
// Drawing objects.
enum class ObjectKind { Pen, Brush, Font, Bitmap };

struct GdiObject {
    ObjectKind kind = ObjectKind::Pen;
    bool stock = false;                  // stock objects are never deleted
    // Pens and brushes.
    PenStyle penStyle = PenStyle::Solid;
    int penWidth = 1;
    ColourRef colour = 0;
    // Fonts.
    QFont font;
    std::string family;                  // the resolved desktop face (resolvedFontFamily)
    int charSet = 0;
    // Bitmaps: Format_RGB32.
    QImage bitmap;
    DeviceContext* selectedInto = nullptr;   // the memory DC it is selected into, if any
    int selections = 0;                  // pens, brushes, fonts: DCs that hold it selected
};

// ---------------------------------------------------------------------------------------------
// Device contexts.
enum class DcKind {
    Window,    // draws into a top-level's screen image (offset and clipped for children)
    Memory,    // draws into its selected bitmap
    Printer,   // draws onto a QPrinter (the dialogs half owns document and pages)
};

struct DeviceContext {
    DcKind kind = DcKind::Window;
    Window* window = nullptr;            // Window DCs: the window it was got for
    Window* topLevel = nullptr;          // Window DCs: whose image it draws into
    QPoint origin;                       // window DCs: the window's origin in the image
    QRect clip;                          // window DCs: the drawable area in image coordinates
    bool fromBeginPaint = false;

    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
    GdiObject* font = nullptr;
    GdiObject* bitmap = nullptr;         // memory DCs: the selected bitmap (a 1x1 stock one at first)

    ColourRef textColour = 0;
    ColourRef backgroundColour = 0xFFFFFF;
    QPoint position;                     // moveTo / lineTo current position
    int stretchMode = 1;
    int mapMode = mmText;

    // Printer DCs: the printer (owned by the dialogs half) and the painter they begin on it in
    // startDoc and end in endDoc; newPage between pages. stretchDibBits draws through `painter`
    // while it is active, and getDeviceCaps answers from `printer`.
    QPrinter* printer = nullptr;

    // Printer DCs only. Window and memory DCs share one cached painter per target image
    // (Qt allows one active painter per device), reached through activePainter().
    QPainter painter;

    // The image drawn into (window: the top-level's screen; memory: the selected bitmap); null
    // for printer DCs or a window DC whose window has gone.
    QImage* targetImage();
    // The painter on the target, begun if needed, with the window DC's clip and origin set up
    // (coordinates given to it are the DC's logical coordinates). Null if there is no target;
    // for printer DCs, `painter` while it is active.
    QPainter* activePainter();
    // Records that the area (in the DC's logical coordinates) changed; presents are throttled.
    void markDirty(const QRect& logical);
};

// A printer context drawing onto `printer` (not owned; the caller keeps the printer alive until
// deleteDc). Delete it with deleteDc.
DeviceContext* createPrinterDc(QPrinter* printer);

// Colour helpers.
inline QRgb toQRgb(ColourRef c) { return qRgb(redOf(c), greenOf(c), blueOf(c)); }
inline QColor toQColor(ColourRef c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

// A packed 4-bit DIB (header + colour table + bottom-up rows) as an RGB32 image; null image on a
// malformed header.
QImage imageFromDib(const void* bits, const BitmapInfo* info);

// ---------------------------------------------------------------------------------------------
// Menus.
struct Menu {
    Window* owner = nullptr;
    QMenuBar* bar = nullptr;
    QMenuBar* helpBar = nullptr;         // the right-justified help pop-up: the bar's corner widget
    struct Item {
        int commandId;
        QAction* action;
    };
    std::vector<Item> items;             // every command item of the whole tree
    std::vector<QMenu*> popups;
    // The bar's own entries, left to right, the right-justified ones last.
    std::vector<QAction*> barActions() const;
};

// Fonts: the face a FontSpec resolves to (Shift-JIS face bytes decoded; "Helv"/"System" mapped).
QFont fontFromSpec(const FontSpec& request, std::string* resolvedFamily);
// Shift-JIS bytes (a Japanese face name or text) as text.
QString decodeShiftJis(const std::string& bytes);
// The font a fresh DC uses ("System").
GdiObject* systemFont();

}  // namespace platform
