// Process-wide state of the layer's core (queue, windows, busy and modal depth, Escape latch,
// present throttle) and the helpers its sources share. Not for the dialogs half: use internal.h.
#pragma once

#include "platform/internal.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {

struct Cursor {
    Qt::CursorShape shape;
};

// Messages the layer posts to its own "BUTTON" windows (lParam: makeLParam(x, y) in the
// button's coordinates). Above msgUser's range the program uses.
constexpr unsigned msgLayerMouseDown = 0x7F01;
constexpr unsigned msgLayerMouseMove = 0x7F02;
constexpr unsigned msgLayerMouseUp = 0x7F03;

struct CoreState {
    std::deque<Message> posted;
    bool quitPosted = false;
    bool processEnding = false;                // the Application is going: no procedure is called
    int quitCode = 0;
    int lastQuitCode = 0;

    std::unordered_set<const Window*> live;
    std::vector<Window*> topLevels;            // creation order
    std::vector<ClassRecord*> classes;

    int busyDepth = 0;
    int commandDepth = 0;                      // msgCommand calls among the busy ones
    int modalDepth = 0;
    bool inPump = false;
    bool drainScheduled = false;
    bool drainWanted = false;

    bool escapeDown = false;
    bool escapeLatched = false;
    int escapeInjectCountdown = -1;            // -1: none; otherwise polls until a press
    int pollActionCountdown = -1;              // the same for a test's action at a poll
    std::function<void()> pollAction;

    std::chrono::steady_clock::time_point lastPump{};
    unsigned pumpCounter = 0;
    long presentCount = 0;

    int screenWidthOverride = 0;
    int screenHeightOverride = 0;

    CursorHandle currentCursor = nullptr;
    bool overrideCursorSet = false;

    Window* captureButton = nullptr;           // the button the mouse went down on
    std::vector<QRect> uncoveredAreas;         // closed dialogs' frames, see invalidateUncoveredArea
    unsigned pixelGeneration = 1;              // see DeviceContext::pixelGeneration
    bool linesQueued = false;                  // queueLines has handed lines to the line thread
    unsigned liveGeneration = 1;               // changes whenever a window record goes
    std::vector<DeviceContext*> dcPool;

    // Set by tests only: font creation refused, and a screen saver of the layer's own in
    // place of the display's (-1: none; 0 inactive; 1 active).
    bool fontCreationRefused = false;
    int standInScreenSaver = -1;
    // What the program holds of the layer's objects: made and not yet given back. Counted
    // for the tests (hooks::liveObjects), which check that long use leaves nothing over.
    int liveContexts = 0;    // device contexts handed out and not yet released or deleted
    int livePens = 0;
    int liveFonts = 0;
    int liveBitmaps = 0;
};

extern CoreState coreState;
inline CoreState& core() { return coreState; }

// Paint timing: a paint left unvalidated is offered again only after this delay, so a program
// that never validates does not spin the processor.
constexpr auto repeatPaintDelay = std::chrono::milliseconds(10);
// Presents during a command: at most one per this interval.
constexpr auto presentInterval = std::chrono::milliseconds(16);

// Drawing calls pump through this: the clock is read on every 16th call only.
void pumpCounted();

// Windows.
void registerBuiltinClasses();
std::intptr_t buttonProc(WindowHandle window, const Message& message);
unsigned long nextWindowSerial();                  // tells a reused address from the window it had
bool isButton(const Window* window);               // of the built-in "BUTTON" class
void drawButton(Window* button, unsigned action);  // odaDrawEntire or odaSelect, at once
QPoint clientOriginOnScreen(const Window* window);
// The first size and move messages, sent when the window is first shown or placed.
void sendSizeAndMove(Window* window);
// Adds to the window's update region (and its visible children's); wrapped widgets update.
void invalidateRegion(Window* window, const QRegion& region, bool erase);
// Each kind's part of creating, showing, placing and destroying a window (top_level_window.cpp,
// child_windows.cpp); move and size say which of x, y and width, height apply.
void createTopLevelFrame(Window* window, WindowHandle parent, int x, int y, int width, int height,
                         std::intptr_t menuOrId);
void releaseTopLevelFrame(Window* window);
// A dialog or a message box has closed: the part of every top-level's client area its frame
// (screen coordinates) covered is invalid again (erased), as a window system that keeps no
// window contents repaints it. A dialog closing inside its modal loop has its area noted in
// CoreState::uncoveredAreas, invalidated when that loop is over (ModalLoopScope's end), so the
// paint comes after the box has gone, never inside its loop.
void invalidateUncoveredArea(const QRect& covered);
bool showTopLevelWindow(Window* window, int showCommand);   // returns whether it was visible
bool showChildWindow(Window* window, int showCommand);
bool setTopLevelPos(Window* window, int x, int y, int width, int height, bool move, bool size);
bool setChildPos(Window* window, int x, int y, int width, int height, bool move, bool size);
QPoint originInTopLevel(const Window* window);     // the window's client origin in the image
QRect clientRectOf(const Window* window);          // (0, 0, w, h) as a QRect
bool isShowing(const Window* window);              // visible and all ancestors visible
void handleClientResize(Window* topLevel, bool sendNow);
// Gives the top-levels whose image a resize during the command kept larger their client size.
void applyDeferredShrinks();
void applyScreenSize(Window* topLevel, const QSize& size);
// Puts a menu bar (null: none) above a top-level's client widget and lays the frame out again.
void setFrameMenuBar(Window* topLevel, QMenuBar* bar);
void applyMenu(Window* topLevel, const MenuTemplate* menu);
void destroyMenu(Window* topLevel);
const MenuTemplate* findMenuTemplate(InstanceHandle instance, const char* name);
void routeMouse(Window* topLevel, int kind, const QPoint& pos);   // kind: 0 down, 1 move, 2 up
// Queues a set-cursor message for the window (the one under the cursor), unless the last one
// queued is already that.
void postSetCursor(Window* target);

// Queue.
bool takeMessage(Message& message, bool remove, std::chrono::steady_clock::time_point* retryAt);
void scheduleModalDrain();
void removeMessagesFor(const Window* window);
void postInternal(const Message& message);

// The end of the process (~Application, after every window has gone): the layer's own
// tables and pools are freed, so a leak checker finds nothing of the layer left.
void releaseClasses();
void releaseDrawingPools();
void releaseRetiredMenus();

// Drawing.
// Lines handed to the line thread (queueLines) are drawn before anything reads, presents,
// paints over or reallocates an image: every such path of the layer calls this first.
void finishQueuedLines();
inline void settleQueuedLines() {
    if (core().linesQueued) finishQueuedLines();
}
// finishQueuedLines, unless the line thread is drawing some of them this moment: false, and
// nothing done. For the throttled present, which can as well come at a later poll.
bool finishQueuedLinesUnlessBusy();
// Waits for the line thread and ends it (the end of the process).
void stopLineThread();
void forgetImage(const QImage* image);             // ends the cached painter on this image
void detachDcsFrom(Window* window);                // a window is going: its DCs draw nowhere
void initialiseStockObjects();
// The pen of a DC that holds none (the black stock pen).
const GdiObject* defaultPen();
// lineTo for the lines its direct path (direct_line.cpp) does not take: wider pens, other
// mapping modes, printers. Draws from `from` to `to` in logical coordinates through the painter.
bool drawLineWithPainter(DeviceContext* dc, QPoint from, QPoint to, const GdiObject* pen);

// The X shared-memory present (x11_present.cpp). Available: an X server with MIT-SHM and a
// visual laid out as Format_RGB32; probed once per application. createScreenImage gives a
// client image in a segment shared with the server where it can, a plain image otherwise.
// presentDirect puts an area of the image into the client's native window without a round trip.
bool directPresentAvailable();
bool directPresentFits(const QWidget* client);     // the native window's visual takes RGB32
QImage createScreenImage(const QSize& size);
void presentDirect(const QWidget* client, const QImage& image, const QRect& area);
void forgetDirectPresent();                        // the application is going
// Presents the area of a top-level's image through the shared-memory path when its client
// widget uses it (client_widget.cpp); false: present through Qt.
bool presentClientDirectly(Window* topLevel, const QRect& area);

// Child processes.
void reapChildren();

// The display's screen saver (x11_screen_saver.cpp): whether it is active, and the switch.
bool x11ScreenSaverActive();
bool switchX11ScreenSaver(bool active);

// Lets Xlib collect its records of the requests sent on Qt's display since it last did
// (x11_requests.cpp): one round trip on X11, nothing elsewhere. Every modal loop's end calls it,
// since each dialog or box shown adds some.
void collectXlibRequests();

}  // namespace platform
