// The Qt application object, the busy and modal state with its input filter, the throttled
// present pump, the asynchronous Escape state, and the arrow and wait cursors.
#include "platform/core_state.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <clocale>
#include <ctime>

namespace platform {

namespace {

QApplication* application = nullptr;

// Whether the mouse event goes to a window's image (the native window first, then the client
// widget), where the layer only queues it as messages for the program.
bool reachesWindowImage(QObject* watched) {
    if (qobject_cast<QWindow*>(watched)) return true;
    for (Window* window : core().topLevels) {
        if (window->client == watched) return true;
    }
    return false;
}

// Mouse input kept from the program: all of it while a command runs, and everything but the
// mouse on a window's image while a shorter message is handled.
bool swallowsMouse(QObject* watched) {
    return isBusy() && (commandRunning() || !reachesWindowImage(watched));
}

// While the program is busy (inside a dispatched message, no modal loop above it) keyboard
// input is swallowed, and an Escape press is latched for getAsyncKeyState; mouse input as
// swallowsMouse says.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            (void)watched;
            if (key->key() == Qt::Key_Escape) {
                // A key event passes the filter first for the native window, then for each
                // widget it is forwarded to; the latch and the down state take repeats calmly.
                if (event->type() == QEvent::KeyPress) {
                    if (!key->isAutoRepeat()) core().escapeDown = true;
                    if (isBusy()) core().escapeLatched = true;
                } else if (!key->isAutoRepeat()) {
                    core().escapeDown = false;
                }
            }
            return isBusy();
        }
        case QEvent::Hide:
            // A dialog or box going away uncovers what it stood over (the 16-colour rendition an
            // export drew there gives way to the full picture at the next paint).
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
                if (core().modalDepth > 0) {
                    core().uncoveredAreas.push_back(dialog->frameGeometry());
                } else {
                    invalidateUncoveredArea(dialog->frameGeometry());
                }
            }
            return false;
        case QEvent::ApplicationDeactivate:
        case QEvent::WindowDeactivate:
            // The release of a key held while the program loses the keyboard never arrives.
            core().escapeDown = false;
            return false;
        case QEvent::MouseButtonRelease:
            // The release of a press taken before the program got busy finishes that click
            // (a quick click's release often arrives while the press itself is handled).
            return swallowsMouse(watched) && !isLiveWindow(core().captureButton);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return swallowsMouse(watched);
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return isBusy();
        default:
            return false;
        }
    }
};

InputFilter* inputFilter = nullptr;

Cursor arrowCursor{Qt::ArrowCursor};
Cursor waitCursor{Qt::WaitCursor};

}  // namespace

CoreState coreState;

Application::Application(int& argc, char** argv) {
    if (!application) {
        application = new QApplication(argc, argv);
        // Qt takes on the user's locale; numbers are still written and read with a decimal
        // point, as the element files, the dialogs' texts and the result lines have them.
        std::setlocale(LC_NUMERIC, "C");
        inputFilter = new InputFilter;
        application->installEventFilter(inputFilter);
        // The program decides when it ends (postQuitMessage), not the last window closing.
        application->setQuitOnLastWindowClosed(false);
        shareStandardIcons();
        registerBuiltinClasses();
        initialiseStockObjects();
        core().currentCursor = &arrowCursor;
    }
}

Application::~Application() {
    CoreState& state = core();
    // The program has ended: what it left open goes without a word to its procedures, as the
    // system takes down the windows of a finished process (an Exit has already cleaned up).
    state.processEnding = true;
    std::vector<Window*> remaining = state.topLevels;
    for (auto it = remaining.rbegin(); it != remaining.rend(); ++it) {
        if (isLiveWindow(*it)) destroyWindow(*it);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    releaseRetiredMenus();
    releaseDrawingPools();
    releaseClasses();
    if (state.overrideCursorSet) QGuiApplication::restoreOverrideCursor();
    state.overrideCursorSet = false;
    state.posted.clear();
    reapChildren();
    forgetDirectPresent();
    if (application) {
        application->removeEventFilter(inputFilter);
        delete inputFilter;
        inputFilter = nullptr;
        delete application;
        application = nullptr;
    }
    state.processEnding = false;
}

// ---------------------------------------------------------------------------------------------
// Busy and modal state.
bool isBusy() { return core().busyDepth > 0; }
bool commandRunning() { return core().commandDepth > 0; }
bool inModalLoop() { return core().modalDepth > 0; }

ModalLoopScope::ModalLoopScope()
    : savedBusyDepth_(core().busyDepth), savedCommandDepth_(core().commandDepth) {
    CoreState& state = core();
    state.busyDepth = 0;
    state.commandDepth = 0;
    ++state.modalDepth;
    // A key still latched from the command that opened the box belongs to that command.
    scheduleModalDrain();
}

ModalLoopScope::~ModalLoopScope() {
    CoreState& state = core();
    --state.modalDepth;
    state.busyDepth = savedBusyDepth_;
    state.commandDepth = savedCommandDepth_;
    std::vector<QRect> uncovered;
    uncovered.swap(state.uncoveredAreas);
    for (const QRect& area : uncovered) invalidateUncoveredArea(area);
    collectXlibRequests();
}

std::intptr_t callWindowProcedure(Window* window, const Message& message) {
    if (!isLiveWindow(window)) return 0;
    CoreState& state = core();
    if (state.processEnding) return 0;
    const bool command = message.id == msgCommand;
    ++state.busyDepth;
    if (command) ++state.commandDepth;
    std::intptr_t result = window->procedure ? window->procedure(window, message)
                                             : defWindowProc(window, message);
    if (command && --state.commandDepth == 0) applyDeferredShrinks();
    --state.busyDepth;
    if (state.busyDepth == 0 && state.modalDepth > 0 && state.drainWanted) scheduleModalDrain();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Presenting.
void presentAll() {
    settleQueuedLines();
    for (Window* window : core().topLevels) {
        if (!window->client || window->dirty.isEmpty()) continue;
        QRect area = window->dirty.intersected(window->client->rect());
        window->dirty = QRect();
        if (area.isEmpty() || !window->client->isVisible()) continue;
        if (presentClientDirectly(window, area)) continue;
        if (core().inPump) {
            window->client->repaint(area);
        } else {
            window->client->update(area);
        }
    }
}

namespace {
void pumpNow(std::chrono::steady_clock::time_point now) {
    CoreState& state = core();
    state.lastPump = now;
    if (state.inPump || !application) return;
    state.inPump = true;
    // The events may paint, resize or read the images, as the present reads them.
    settleQueuedLines();
    presentAll();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++state.pixelGeneration;
    state.inPump = false;
    settleVectorState();
    if (state.drainWanted) scheduleModalDrain();
}
}  // namespace

void settleVectorState() {
    // Built for AVX itself, the compiler both avoids the penalty and may hold vector values
    // here; only plain SSE code needs the clearing, and it holds nothing above 128 bits.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__AVX__)
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx) asm volatile("vzeroupper" ::: "memory");
#endif
}

namespace {
// The clock of the throttle, read up to some hundred thousand times a second during a run: the
// kernel's coarse monotonic clock costs a fraction of the precise one and ticks every few
// milliseconds at worst, which a 16 ms interval does not notice. It keeps the same time line
// as steady_clock.
std::chrono::steady_clock::time_point throttleNow() {
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
        return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
    }
#endif
    return std::chrono::steady_clock::now();
}
}  // namespace

void pumpIfDue() {
    auto now = throttleNow();
    if (now - core().lastPump < presentInterval) return;
    // Queued lines the line thread is drawing this moment: the present waits for a later look,
    // but not for long (then it waits for the lines).
    if (core().linesQueued && now - core().lastPump < 4 * presentInterval && !finishQueuedLinesUnlessBusy()) return;
    pumpNow(now);
}

// Drawing calls come through here: the clock is read on every 16th call only.
void pumpCounted() {
    if ((++core().pumpCounter & 15u) == 0) pumpIfDue();
}

// ---------------------------------------------------------------------------------------------
// Keyboard and cursor.
short getAsyncKeyState(int virtualKey) {
    if (virtualKey != vkEscape) return 0;
    // A run polls once per collision, some two hundred nanoseconds apart: the clock is read on
    // every 64th poll only, which still looks at it every few tens of microseconds.
    if ((++core().pumpCounter & 63u) == 0) pumpIfDue();
    CoreState& state = core();
    if (state.escapeInjectCountdown > 0 && --state.escapeInjectCountdown == 0) {
        state.escapeLatched = true;
        state.escapeInjectCountdown = -1;
    }
    if (state.pollActionCountdown > 0 && --state.pollActionCountdown == 0) {
        state.pollActionCountdown = -1;
        std::function<void()> action = std::move(state.pollAction);
        state.pollAction = nullptr;
        settleQueuedLines();
        if (action) action();
    }
    unsigned result = 0;
    if (state.escapeDown) result |= 0x8000u;
    if (state.escapeLatched) result |= 0x0001u;
    state.escapeLatched = false;
    return static_cast<short>(result);
}

CursorHandle loadCursor(StandardCursor which) {
    return which == StandardCursor::Wait ? &waitCursor : &arrowCursor;
}

CursorHandle setCursor(CursorHandle cursor) {
    CoreState& state = core();
    CursorHandle previous = state.currentCursor;
    if (cursor == previous) return previous;
    state.currentCursor = cursor;
    // The wait cursor covers every window of the program, also while a command holds the loop.
    bool wantWait = cursor && cursor->shape == Qt::WaitCursor;
    if (wantWait && !state.overrideCursorSet) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        state.overrideCursorSet = true;
    } else if (!wantWait && state.overrideCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        state.overrideCursorSet = false;
    }
    Qt::CursorShape shape = cursor ? cursor->shape : Qt::BlankCursor;
    for (Window* window : state.topLevels) {
        if (window->client) window->client->setCursor(QCursor(shape));
    }
    return previous;
}

bool getCursorPos(Point& point) {
    QPoint p = QCursor::pos();
    point = {p.x(), p.y()};
    return true;
}

}  // namespace platform
