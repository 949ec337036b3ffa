// The message queue: posting, the order in which messages and paints are taken, the program's
// loop (getMessage, peekMessage, dispatchMessage), sendMessage, and the drain that runs the queue
// from inside modal loops.
//
// Invariants it keeps. Posted messages leave in the order they came; one for a window that has
// gone is dropped when it is reached (and destroying a window drops its own at once). A posted
// quit is taken only when no posted message is left, and a modal loop's drain never takes it
// for itself: it stays for the program's own loop. Paints are not queued: they are found from
// the windows' update regions after everything posted, top-levels in creation order and each
// parent before its children, and a paint delivered and left unvalidated is offered again no
// sooner than repeatPaintDelay. The modal drain never dispatches while the program is busy or
// while the present pump runs Qt's events: it then only notes that it is wanted and runs once
// the command or the pump has returned, at most 64 messages per turn of the Qt loop.
#include "platform/core_state.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

bool findPaint(Window* window, Message& message, std::chrono::steady_clock::time_point now,
               std::chrono::steady_clock::time_point* retryAt) {
    if (!window->visible) return false;
    if (window->kind == WindowKind::TopLevel && window->iconic) return false;
    if (!window->updateRegion.isEmpty() && window->kind != WindowKind::Wrapped) {
        if (window->nextPaintAt <= now) {
            message = {window, msgPaint, 0, 0};
            return true;
        }
        if (retryAt && window->nextPaintAt < *retryAt) *retryAt = window->nextPaintAt;
    }
    for (Window* child : window->children) {
        if (findPaint(child, message, now, retryAt)) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The queue.
void postInternal(const Message& message) {
    core().posted.push_back(message);
    scheduleModalDrain();
}

bool postMessage(WindowHandle window, unsigned id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (window && !isLiveWindow(window)) return false;
    postInternal({window, id, wParam, lParam});
    return true;
}

void postQuitMessage(int exitCode) {
    core().quitPosted = true;
    core().quitCode = exitCode;
}

int quitExitCode() { return core().lastQuitCode; }

void removeMessagesFor(const Window* window) {
    auto& queue = core().posted;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [window](const Message& m) { return m.window == window; }),
                queue.end());
}

bool takeMessage(Message& message, bool remove, std::chrono::steady_clock::time_point* retryAt) {
    CoreState& state = core();
    while (!state.posted.empty()) {
        Message front = state.posted.front();
        if (front.window && !isLiveWindow(front.window)) {
            state.posted.pop_front();
            continue;
        }
        message = front;
        if (remove) state.posted.pop_front();
        return true;
    }
    if (state.quitPosted) {
        message = {nullptr, msgQuit, static_cast<std::uintptr_t>(state.quitCode), 0};
        if (remove) {
            state.quitPosted = false;
            state.lastQuitCode = state.quitCode;
        }
        return true;
    }
    auto now = std::chrono::steady_clock::now();
    for (Window* window : state.topLevels) {
        if (findPaint(window, message, now, retryAt)) return true;
    }
    return false;
}

namespace {
void armWakeUp(std::chrono::steady_clock::time_point at) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    QTimer::singleShot(std::max<long long>(1, wait.count() + 1), qApp, [] {});
}

void drainModal() {
    CoreState& state = core();
    state.drainScheduled = false;
    if (state.modalDepth == 0) return;
    if (isBusy() || state.inPump) {
        state.drainWanted = true;
        return;
    }
    state.drainWanted = false;
    auto retry = std::chrono::steady_clock::time_point::max();
    for (int count = 0; count < 64; ++count) {
        Message message;
        if (!takeMessage(message, true, &retry)) {
            if (retry != std::chrono::steady_clock::time_point::max()) {
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(retry - std::chrono::steady_clock::now());
                state.drainScheduled = true;
                QTimer::singleShot(std::max<long long>(1, wait.count() + 1), qApp, drainModal);
            }
            presentAll();
            return;
        }
        if (message.id == msgQuit) {
            // The quit belongs to the program's own loop: keep it for when the modal loop ends.
            state.quitPosted = true;
            state.quitCode = static_cast<int>(message.wParam);
            return;
        }
        dispatchMessage(message);
        if (state.modalDepth == 0) return;
    }
    scheduleModalDrain();
}
}  // namespace

void scheduleModalDrain() {
    CoreState& state = core();
    if (state.modalDepth == 0 || state.drainScheduled || !qApp) return;
    state.drainScheduled = true;
    QTimer::singleShot(0, qApp, drainModal);
}

bool getMessage(Message& message) {
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        reapChildren();
        auto retry = std::chrono::steady_clock::time_point::max();
        if (takeMessage(message, true, &retry)) return message.id != msgQuit;
        presentAll();
        if (retry != std::chrono::steady_clock::time_point::max()) armWakeUp(retry);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool peekMessage(Message& message, bool remove) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return takeMessage(message, remove, nullptr);
}

void translateMessage(const Message&) {
    // Menus and buttons deliver commands themselves; there are no keyboard messages to translate.
}

std::intptr_t dispatchMessage(const Message& message) {
    if (!message.window || !isLiveWindow(message.window)) return 0;
    Window* window = message.window;
    std::intptr_t result = callWindowProcedure(window, message);
    if (message.id == msgPaint && isLiveWindow(window) && !window->updateRegion.isEmpty()) {
        window->nextPaintAt = std::chrono::steady_clock::now() + repeatPaintDelay;
    }
    return result;
}

std::intptr_t sendMessage(WindowHandle window, unsigned id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!isLiveWindow(window)) return 0;
    return callWindowProcedure(window, {window, id, wParam, lParam});
}

}  // namespace platform
