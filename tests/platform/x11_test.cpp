// What only a real X display shows: the screen saver suspended and resumed through the
// extension while the core timeout stays as the user set it, and the client area as the server
// holds it, pixel for pixel the window's image, through the shared-memory present. Skipped on
// other platforms; run by the platform_tests_xcb entry under Xvfb.
#include "platform/drawing.h"
#include "platform/internal.h"
#include "platform/system_services.h"
#include "platform/windows.h"
#include "recording_window.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform_test {
int screenSaverState(int* timeoutSeconds);
int screenSaverOnState();
int setScreenSaverTimeout(int seconds);
std::vector<std::uint32_t> windowPixels(unsigned long window, int width, int height);
}  // namespace platform_test

namespace {

using namespace platform;

// The server's own idle timer decides: with a one-second timeout and no input, the saver comes
// on within a few seconds unless the layer holds it off.
bool saverCameOn() {
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (platform_test::screenSaverState(nullptr) == platform_test::screenSaverOnState()) return true;
    }
    return false;
}

TEST(X11Test, ScreenSaverIsHeldOffByTheServerAndLetGoWithoutTouchingTheTimeout) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
    int userTimeout = platform_test::setScreenSaverTimeout(1);
    ASSERT_GT(userTimeout, 0) << "Xvfb starts with its screen saver on";
    EXPECT_TRUE(getScreenSaverActive());

    ASSERT_TRUE(setScreenSaverActive(false, true));
    EXPECT_FALSE(getScreenSaverActive());
    EXPECT_FALSE(saverCameOn()) << "suspended: the server keeps the saver off";
    int timeout = 0;
    platform_test::screenSaverState(&timeout);
    EXPECT_EQ(timeout, 1) << "the timeout itself is left alone";

    ASSERT_TRUE(setScreenSaverActive(true, true));
    EXPECT_TRUE(getScreenSaverActive());
    EXPECT_TRUE(saverCameOn()) << "resumed: the saver works again";
    platform_test::setScreenSaverTimeout(userTimeout);
}

// The server's copy of the client area against the image. The present's requests travel on
// Qt's connection and the reading on one of its own, so the server may answer the reading
// first: it is read again, without presenting anything more, until it matches or time is up.
::testing::AssertionResult serverShowsTheImage(WindowHandle window) {
    hooks::ScreenCopy image = hooks::readScreen(window);
    if (!image.valid()) return ::testing::AssertionFailure() << "no image";
    std::vector<std::uint32_t> shown;
    for (int attempt = 0; attempt < 40; ++attempt) {
        shown = platform_test::windowPixels(window->client->winId(), image.width, image.height);
        if (shown == image.pixels) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (shown.size() != image.pixels.size()) return ::testing::AssertionFailure() << "the window could not be read";
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == image.pixels[i]) continue;
        if (differing++ == 0) first = i;
    }
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at (" << first % image.width << ", " << first / image.width
           << "): shown " << std::hex << shown[first] << ", image " << image.pixels[first];
}

void drawPattern(WindowHandle window, int shift) {
    DcHandle dc = getDc(window);
    const ColourRef colours[] = {rgb(255, 0, 0), rgb(0, 128, 0), rgb(0, 0, 255), rgb(17, 34, 51), rgb(250, 251, 252)};
    PenHandle pens[5];
    ObjectHandle old = nullptr;
    for (int i = 0; i < 5; ++i) {
        pens[i] = createPen(PenStyle::Solid, 1, colours[i]);
        ObjectHandle previous = selectObject(dc, pens[i]);
        if (!old) old = previous;
        for (int k = 0; k < 40; ++k) {
            // Fans that run past the right and bottom edges, where the image clips them.
            moveTo(dc, 5 + shift + 7 * i, 10 + k, nullptr);
            lineTo(dc, 150 + 60 * i + 3 * k, 400 + k * (i + 1));
        }
    }
    PenHandle wide = createPen(PenStyle::Solid, 3, rgb(200, 100, 0));
    selectObject(dc, wide);
    moveTo(dc, 20, 200, nullptr);
    lineTo(dc, 300 + shift, 150);
    setTextColour(dc, rgb(128, 0, 0));
    textOut(dc, 30 + shift, 60, "Trajectory (42%)", 16);
    selectObject(dc, old);
    deleteObject(wide);
    for (PenHandle pen : pens) deleteObject(pen);
    releaseDc(window, dc);
}

TEST(X11Test, TheServerShowsTheClientImagePixelForPixelAlsoAfterAResize) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
    if (std::getenv("QT_XCB_NO_MITSHM")) GTEST_SKIP() << "the shared-memory present is switched off";
    WindowHandle window = platform_test::makeTestWindow(360, 280);
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 100 && !window->client->internalWinId(); ++i) platform_test::drainMessages();
    // Xvfb offers MIT-SHM: the client area must take the direct path, not Qt's backing store.
    EXPECT_TRUE(window->client->testAttribute(Qt::WA_PaintOnScreen));

    // Presented by the message loop's present.
    drawPattern(window, 0);
    hooks::processEvents();
    EXPECT_TRUE(serverShowsTheImage(window));

    // Presented from inside a long command, by the throttled pump of the key polls.
    drawPattern(window, 11);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) getAsyncKeyState(vkEscape);
    EXPECT_TRUE(serverShowsTheImage(window));

    // A new, larger image after a resize, with the old picture kept in its corner.
    Rect frame;
    getWindowRect(window, frame);
    hooks::placeWindow(window, {frame.left, frame.top, frame.left + 520, frame.top + 430});
    for (int i = 0; i < 20; ++i) platform_test::drainMessages();
    Rect client;
    getClientRect(window, client);
    ASSERT_GT(client.right, 400);
    drawPattern(window, 23);
    hooks::processEvents();
    EXPECT_TRUE(serverShowsTheImage(window));
    destroyWindow(window);
    platform_test::drainMessages();
}

}  // namespace
