// Message order the program relies on: create before the first paint, a paint left unvalidated
// delivered again, size and paint held back during a command and delivered by a modal loop, and
// Escape latched only while a command runs.
#include "recording_window.h"

#include "platform/internal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace platform;
using namespace platform_test;

// Clears the recorder before a test and, after it, destroys whatever window is still in the
// member. A test that lets its window be destroyed by other means must set the member to null.
class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        recorder() = Recorder{};
    }
    void TearDown() override {
        // The hook goes first: it is a lambda holding references to locals of the test body, which
        // has already returned, and destroying the window can still send messages through the
        // recorder.
        recorder().hook = nullptr;
        recorder().validatePaints = true;
        if (window) destroyWindow(window);
        // Drained after the destroy so that nothing still queued is handled during the next test.
        drainMessages();
    }
    WindowHandle window = nullptr;
};

TEST_F(MessageQueueTest, CreateComesBeforeSizeMoveAndTheFirstPaint) {
    window = createWindow(0, "ZephosTestWindow", "Order", wsOverlappedWindow | wsVisible, 10, 10, 300, 200,
                          nullptr, 0, &testModule(), nullptr);
    ASSERT_NE(window, nullptr);
    drainMessages();
    const auto& log = recorder();
    int create = log.indexOf(msgCreate);
    int size = log.indexOf(msgSize);
    int move = log.indexOf(msgMove);
    int paint = log.indexOf(msgPaint);
    ASSERT_EQ(create, 0);
    ASSERT_GT(size, create);
    ASSERT_GT(move, create);
    ASSERT_GT(paint, size);
    Rect client;
    getClientRect(window, client);
    auto sizes = log.of(msgSize);
    // The last size message must describe the client area as it now stands, width in the low word
    // and height in the high word: 300 by 180 would arrive as 180 * 65536 + 300.
    EXPECT_EQ(loWord(static_cast<std::uintptr_t>(sizes.back().lParam)), static_cast<unsigned>(client.right));
    EXPECT_EQ(hiWord(static_cast<std::uintptr_t>(sizes.back().lParam)), static_cast<unsigned>(client.bottom));
    EXPECT_LT(client.bottom, 200) << "the menu bar is not part of the client area";
    Rect frame;
    getWindowRect(window, frame);
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 10);
    EXPECT_EQ(frame.right - frame.left, 300) << "the frame has the size asked for";
    EXPECT_EQ(frame.bottom - frame.top, 200);
    // Validated: no further paint.
    std::size_t before = log.messages.size();
    drainMessages();
    EXPECT_EQ(log.of(msgPaint).size(), 1u);
    EXPECT_EQ(log.messages.size(), before);
}

TEST_F(MessageQueueTest, PaintLeftUnvalidatedIsDeliveredAgainByTheLoop) {
    window = makeTestWindow();
    recorder() = Recorder{};
    int paints = 0;
    recorder().hook = [&](WindowHandle, const Message& m, std::intptr_t&) {
        if (m.id != msgPaint) return false;
        // Paints 1, 2 and 3 stop here; the fourth raises the count to 4, fails the comparison 4 <
        // 4, and goes on to post the quit that ends the loop below.
        if (++paints < 4) return true;   // leave it invalid
        postQuitMessage(7);
        return false;                    // validates
    };
    invalidateRect(window, nullptr, true);
    Message m;
    while (getMessage(m)) dispatchMessage(m);
    EXPECT_EQ(paints, 4);
    EXPECT_EQ(quitExitCode(), 7);
    EXPECT_FALSE(hooks::hasPendingPaint(window));
}

TEST_F(MessageQueueTest, PostedMessagesKeepTheirOrderAndSendIsImmediate) {
    window = makeTestWindow();
    recorder() = Recorder{};
    postMessage(window, msgUser + 1, 1, 0);
    postMessage(window, msgUser + 2, 2, 0);
    // Sent after two posts yet recorded before them, since a send runs the window procedure before
    // it returns. The finished log reads 3, 1, 2.
    EXPECT_EQ(sendMessage(window, msgUser + 3, 3, 0), 0);
    ASSERT_EQ(recorder().messages.size(), 1u);
    EXPECT_EQ(recorder().messages[0].id, msgUser + 3);
    drainMessages();
    ASSERT_EQ(recorder().messages.size(), 3u);
    EXPECT_EQ(recorder().messages[1].id, msgUser + 1);
    EXPECT_EQ(recorder().messages[2].id, msgUser + 2);
}

TEST_F(MessageQueueTest, CloseDestroysThroughDefaultProcessing) {
    window = makeTestWindow();
    recorder() = Recorder{};
    postMessage(window, msgClose, 0, 0);
    drainMessages();
    EXPECT_FALSE(isWindowVisible(window));
    EXPECT_EQ(recorder().indexOf(msgDestroy), 1);
    EXPECT_EQ(sendMessage(window, msgUser, 0, 0), 0);
    // Keeps TearDown from destroying the window a second time.
    window = nullptr;
}

TEST_F(MessageQueueTest, SizeAndPaintWaitDuringACommandAndAModalLoopDeliversThem) {
    window = makeTestWindow(320, 240);
    recorder() = Recorder{};
    bool deliveredInsideCommand = true;
    bool deliveredByModalLoop = false;
    bool busyAgainAfterModal = false;
    // The hook's body plays the command: it runs inside sendMessage, and until it returns the
    // layer counts as busy except within a modal scope.
    recorder().hook = [&](WindowHandle w, const Message& m, std::intptr_t&) {
        if (m.id != msgUser) return false;
        // The user resizes the window while the command runs; the program repaints part of it.
        Rect frame;
        getWindowRect(w, frame);
        hooks::placeWindow(w, {frame.left, frame.top, frame.left + 400, frame.top + 300});
        invalidateRect(w, nullptr, false);
        // Gives Qt's events a chance to run mid-command. The resize and the invalidation above are
        // both outstanding here, and neither may reach the window yet.
        hooks::processEvents();
        deliveredInsideCommand = !recorder().of(msgSize).empty() || !recorder().of(msgPaint).empty();
        {
            // Lifts the busy state for this block. Its destructor restores it at the closing
            // brace, which is why busy is sampled again right after the block.
            ModalLoopScope scope;
            QEventLoop loop;
            // A bound on the wait: if a message never comes, the loop quits after 5 seconds and
            // the test fails on its expectations instead of hanging.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            guard.start(5000);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!recorder().of(msgSize).empty() && !recorder().of(msgPaint).empty()) loop.quit();
            });
            poll.start(1);
            loop.exec();
            deliveredByModalLoop = !recorder().of(msgSize).empty() && !recorder().of(msgPaint).empty();
            EXPECT_FALSE(hooks::busy());
        }
        busyAgainAfterModal = hooks::busy();
        return true;
    };
    sendMessage(window, msgUser, 0, 0);
    EXPECT_FALSE(deliveredInsideCommand);
    EXPECT_TRUE(deliveredByModalLoop);
    EXPECT_TRUE(busyAgainAfterModal);
    auto sizes = recorder().of(msgSize);
    ASSERT_FALSE(sizes.empty());
    Rect client;
    getClientRect(window, client);
    EXPECT_EQ(static_cast<int>(loWord(static_cast<std::uintptr_t>(sizes.back().lParam))), client.right);
    EXPECT_EQ(static_cast<int>(hiWord(static_cast<std::uintptr_t>(sizes.back().lParam))), client.bottom);
    Rect frame;
    getWindowRect(window, frame);
    EXPECT_EQ(frame.right - frame.left, 400);
    EXPECT_EQ(frame.bottom - frame.top, 300);
    EXPECT_GT(client.right, 320) << "the client grew with the frame";
}

// A real key event through Qt's event delivery, as the display server sends it: to the native
// window first, which forwards it to the widget with the focus.
void sendEscape(QWidget* target, QEvent::Type type) {
    // A widget without a native window of its own has no window handle, so the event then goes
    // straight to the widget.
    QObject* receiver = target->windowHandle() ? static_cast<QObject*>(target->windowHandle()) : target;
    QCoreApplication::postEvent(receiver, new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
}

// Counts key presses that reach the watched object. The filter returns false, so it observes an
// event without stopping it.
class KeySpy : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) ++seen;
        return false;
    }
};

TEST_F(MessageQueueTest, EscapeIsLatchedAndSwallowedOnlyWhileACommandRuns) {
    window = makeTestWindow();
    QWidget* frame = widgetOf(window);
    ASSERT_NE(frame, nullptr);
    KeySpy spy;
    frame->installEventFilter(&spy);
    // Read and discarded, to use up a press that may still be latched from before.
    getAsyncKeyState(vkEscape);

    // Idle: the key reaches the window and no press is latched for the next command.
    sendEscape(frame, QEvent::KeyPress);
    sendEscape(frame, QEvent::KeyRelease);
    hooks::processEvents();
    EXPECT_EQ(spy.seen, 1);
    EXPECT_EQ(getAsyncKeyState(vkEscape), 0);

    short pressedDuringCommand = 0;
    short afterPoll = 0;
    short insideModal = 0;
    recorder().hook = [&](WindowHandle, const Message& m, std::intptr_t&) {
        if (m.id != msgUser) return false;
        sendEscape(frame, QEvent::KeyPress);
        sendEscape(frame, QEvent::KeyRelease);
        // The command polls as a run does; the layer's pump brings the key in.
        for (int i = 0; i < 2000 && pressedDuringCommand == 0; ++i) {
            pressedDuringCommand = getAsyncKeyState(vkEscape);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        afterPoll = getAsyncKeyState(vkEscape);
        {
            ModalLoopScope scope;
            sendEscape(frame, QEvent::KeyPress);
            sendEscape(frame, QEvent::KeyRelease);
            // Qt handles the press as an ordinary one here, so the spy sees it: one press while
            // idle and this one make the expected 2.
            QCoreApplication::processEvents();
            insideModal = getAsyncKeyState(vkEscape);
        }
        return true;
    };
    sendMessage(window, msgUser, 0, 0);
    frame->removeEventFilter(&spy);
    EXPECT_EQ(pressedDuringCommand & 1, 1);
    EXPECT_EQ(afterPoll, 0) << "a press is reported once";
    EXPECT_EQ(insideModal & 1, 0) << "a modal loop gets the key itself";
    EXPECT_EQ(spy.seen, 2) << "the key pressed during the command is swallowed";
}

TEST_F(MessageQueueTest, InjectedEscapeArrivesAtTheChosenPoll) {
    getAsyncKeyState(vkEscape);
    // Polls are counted from this call: the first two report nothing, the third reports the press,
    // and the fourth finds it used up.
    hooks::pressEscapeAtPoll(3);
    EXPECT_EQ(getAsyncKeyState(vkEscape), 0);
    EXPECT_EQ(getAsyncKeyState(vkEscape), 0);
    EXPECT_EQ(getAsyncKeyState(vkEscape) & 1, 1);
    EXPECT_EQ(getAsyncKeyState(vkEscape), 0);
    hooks::holdEscape(true);
    // The high bit says the key is down, the low bit that it was pressed since the last poll, so a
    // held key gives 0x8001 once and then 0x8000. The cast matters: as a negative short the value
    // would be sign-extended and not match.
    EXPECT_EQ(static_cast<unsigned short>(getAsyncKeyState(vkEscape)), 0x8001u);
    EXPECT_EQ(static_cast<unsigned short>(getAsyncKeyState(vkEscape)), 0x8000u);
    hooks::holdEscape(false);
    EXPECT_EQ(getAsyncKeyState(vkEscape), 0);
}

TEST_F(MessageQueueTest, ALongCommandPresentsWithoutReturningToTheLoop) {
    window = makeTestWindow(400, 300);
    long presentsBefore = hooks::presentCount();
    long presentsDuring = 0;
    recorder().hook = [&](WindowHandle w, const Message& m, std::intptr_t&) {
        if (m.id != msgUser) return false;
        DcHandle dc = getDc(w);
        auto start = std::chrono::steady_clock::now();
        // Timed rather than counted, so the drawing lasts about 200 ms whatever the speed of the
        // machine. At 60 presents a second that gives about 12, well inside the limits of 2 and
        // 30.
        for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200); ++i) {
            moveTo(dc, i % 300, 10, nullptr);
            lineTo(dc, i % 300 + 5, 60);
        }
        releaseDc(w, dc);
        // Taken before the hook returns, so presents made after the command do not count.
        presentsDuring = hooks::presentCount() - presentsBefore;
        return true;
    };
    sendMessage(window, msgUser, 0, 0);
    EXPECT_GE(presentsDuring, 2);
    EXPECT_LE(presentsDuring, 30) << "presents are throttled to about 60 a second";
}

}  // namespace
