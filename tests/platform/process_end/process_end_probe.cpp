// The end of the process: windows still open when the Application goes are taken down
// without their procedures being called, as the system does for a program that has ended.
// A program that cleaned up on its way out (Exit) must not be asked to clean up again.
#include "platform/windows.h"

#include <cstdio>
#include <cstdlib>

namespace {

int destroyMessages = 0;

std::intptr_t countingProc(platform::WindowHandle window, const platform::Message& message) {
    if (message.id == platform::msgDestroy) ++destroyMessages;
    return platform::defWindowProc(window, message);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        platform::Application application(argc, argv);
        platform::WindowClass counting;
        counting.procedure = countingProc;
        counting.className = "ProcessEndProbe";
        if (!platform::registerClass(counting)) return 3;
        platform::WindowHandle window =
            platform::createWindow(0, "ProcessEndProbe", "probe", platform::wsOverlappedWindow, 0,
                                   0, 200, 100, nullptr, 0, nullptr, nullptr);
        if (window == nullptr) return 3;
        platform::WindowHandle child =
            platform::createWindow(0, "ProcessEndProbe", "", platform::wsChild | platform::wsVisible,
                                   0, 0, 20, 20, window, 7, nullptr, nullptr);
        if (child == nullptr) return 3;
        // A window destroyed while the program runs still hears of it.
        platform::WindowHandle closed =
            platform::createWindow(0, "ProcessEndProbe", "closed", platform::wsOverlappedWindow, 0,
                                   0, 200, 100, nullptr, 0, nullptr, nullptr);
        platform::destroyWindow(closed);
        if (destroyMessages != 1) {
            std::fprintf(stderr, "FAIL: a destroyed window got %d destroy messages\n", destroyMessages);
            return 1;
        }
        destroyMessages = 0;
    }
    if (destroyMessages != 0) {
        std::fprintf(stderr, "FAIL: %d destroy messages at the end of the process\n", destroyMessages);
        return 1;
    }
    std::printf("PASS\n");
    return 0;
}
