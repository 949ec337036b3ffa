// What only a real X display shows: the screen saver suspended and resumed through the
// extension while the core timeout stays as the user set it. Skipped on other platforms; run by
// the platform_tests_xcb entry under Xvfb.
#include "platform/platform.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace platform_test {
int screenSaverState(int* timeoutSeconds);
int screenSaverOnState();
int setScreenSaverTimeout(int seconds);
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

}  // namespace
