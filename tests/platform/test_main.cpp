// Entry of platform_tests: the offscreen platform unless the caller chose another, and the one
// Application the layer needs, made before any test runs.
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
