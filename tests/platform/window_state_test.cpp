// Window state the program reads and changes: minimised and restored sizes, child placement
// (also deferred) with its size and move messages, visibility, system metrics, and the wait
// cursor over every window.
#include "recording_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform_test;

class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder() = Recorder{};
        window = makeTestWindow(400, 300);
        recorder() = Recorder{};
    }
    void TearDown() override {
        destroyWindow(window);
        drainMessages();
        hooks::setScreenSize(0, 0);
    }
    WindowHandle window = nullptr;
};

TEST_F(WindowStateTest, MinimisingAndRestoringReportTheirSizes) {
    Rect before;
    getClientRect(window, before);
    showWindow(window, swShowMinimized);
    drainMessages();
    EXPECT_TRUE(isIconic(window));
    auto sizes = recorder().of(msgSize);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, sizeMinimized);
    EXPECT_EQ(sizes[0].lParam, 0);
    Rect iconic;
    getClientRect(window, iconic);
    EXPECT_EQ(iconic.right, 0);
    EXPECT_EQ(iconic.bottom, 0);
    showWindow(window, swRestore);
    drainMessages();
    EXPECT_FALSE(isIconic(window));
    Rect after;
    getClientRect(window, after);
    sizes = recorder().of(msgSize);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1].wParam, sizeRestored);
    EXPECT_EQ(sizes[1].lParam, makeLParam(static_cast<unsigned>(after.right), static_cast<unsigned>(after.bottom)));
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(hooks::readScreen(window).width, before.right) << "the image survives minimising";
}

TEST_F(WindowStateTest, PlacingAChildSendsSizeAndMoveAndRepaintsIt) {
    WindowHandle child = createWindow(0, "ZephosTestChild", "", wsChild | wsVisible, 0, 0, 0, 0, window, 0,
                                      nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    drainMessages();
    recorder() = Recorder{};
    ASSERT_TRUE(setWindowPos(child, nullptr, 0, 0, 1024, 29, swpNoActivate | swpNoZOrder | swpNoMove));
    auto sizes = recorder().of(msgSize);
    ASSERT_EQ(sizes.size(), 1u) << "sent at once";
    EXPECT_EQ(sizes[0].window, child);
    EXPECT_EQ(sizes[0].lParam, makeLParam(1024, 29));
    EXPECT_TRUE(recorder().of(msgMove).empty()) << "it did not move";
    EXPECT_TRUE(hooks::hasPendingPaint(child)) << "a class with h/v redraw is repainted whole";
    drainMessages();
    EXPECT_FALSE(hooks::hasPendingPaint(child));

    recorder() = Recorder{};
    DeferHandle batch = beginDeferWindowPos(1);
    batch = deferWindowPos(batch, child, nullptr, 5, 7, 300, 29, swpNoActivate | swpNoZOrder);
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(recorder().messages.empty()) << "nothing happens before the batch ends";
    ASSERT_TRUE(endDeferWindowPos(batch));
    auto moves = recorder().of(msgMove);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, makeLParam(5, 7)) << "a child's position is in its parent's client area";
    Rect rect;
    getWindowRect(child, rect);
    Rect parent;
    getWindowRect(window, parent);
    Point origin{0, 0};
    screenToClient(window, origin);
    EXPECT_EQ(rect.left, -origin.x + 5);
    EXPECT_EQ(rect.top, -origin.y + 7);
    EXPECT_EQ(rect.right - rect.left, 300);

    showWindow(child, swHide);
    EXPECT_FALSE(isWindowVisible(child));
    showWindow(child, swShow);
    EXPECT_TRUE(isWindowVisible(child));
    showWindow(window, swHide);
    EXPECT_FALSE(isWindowVisible(child)) << "hidden with its parent";
    showWindow(window, swShow);
    EXPECT_EQ(getParent(child), window);
    EXPECT_EQ(getDlgCtrlId(child), 0);
}

TEST_F(WindowStateTest, MetricsFollowTheScreenAndTheClassicFrame) {
    hooks::setScreenSize(1024, 768);
    EXPECT_EQ(getSystemMetrics(SystemMetric::ScreenWidth), 1024);
    EXPECT_EQ(getSystemMetrics(SystemMetric::ScreenHeight), 768);
    EXPECT_EQ(getSystemMetrics(SystemMetric::CaptionButtonHeight) + 3 * getSystemMetrics(SystemMetric::FrameHeight) -
                  getSystemMetrics(SystemMetric::BorderHeight),
              29)
        << "the tool bar's height on the classic desktop";
    hooks::setScreenSize(0, 0);
    EXPECT_EQ(getSystemMetrics(SystemMetric::ScreenWidth), QGuiApplication::primaryScreen()->geometry().width());
}

TEST_F(WindowStateTest, TheWaitCursorCoversTheProgramUntilThePreviousComesBack) {
    CursorHandle arrow = loadCursor(StandardCursor::Arrow);
    CursorHandle wait = loadCursor(StandardCursor::Wait);
    setCursor(arrow);
    CursorHandle previous = setCursor(wait);
    EXPECT_EQ(previous, arrow);
    EXPECT_TRUE(hooks::waitCursorShown());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(hooks::currentCursor(), wait);
    EXPECT_EQ(setCursor(previous), wait);
    EXPECT_FALSE(hooks::waitCursorShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
