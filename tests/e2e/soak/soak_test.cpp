// Long use in one process: 200 default simulations back to back, driven as a user would,
// with Escape, resizes and other dialogs between some of them. The layer's objects the
// program holds come back to the same counts after every run, and the resident memory
// after run 200 stays within a few per cent of run 10.
#include "tests/e2e/program_fixture.h"

#include "resources/resource_ids.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace zephos::e2e {
namespace {

// Resident memory of this process in kB (/proc/self/statm).
long residentKb() {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizerHoldsMemory = true;   // its quarantine and shadow grow on their own
#else
constexpr bool sanitizerHoldsMemory = false;
#endif

using Soak = ProgramTest;

TEST_F(Soak, TwoHundredRunsHoldNoMoreObjectsAndNoMoreMemory) {
    constexpr int runs = 200;
    platform::Rect frame;
    ASSERT_TRUE(platform::getWindowRect(mainWindow, frame));
    platform::hooks::LiveObjects afterFirst;
    long residentAt10 = 0;
    long residentAt200 = 0;
    int stopped = 0;

    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(run);
        const bool escape = run % 10 == 3;
        // Escape goes down once the run has begun (the dialog's closing lets go of any key
        // held): the first events the run lets through press it. A short run can end first.
        QTimer pressEscape;
        pressEscape.setSingleShot(true);
        QObject::connect(&pressEscape, &QTimer::timeout, [] { platform::hooks::holdEscape(true); });
        driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
            if (escape) pressEscape.start(0);
            d.click(platform::idOk);
        });
        command(command::parameters);
        pressEscape.stop();
        platform::hooks::holdEscape(false);
        dispatchPending();
        ASSERT_EQ(driver.pendingDialogScripts(), 0u);
        if (!escape) {
            ASSERT_EQ(engine().statistics.ions, 100);
        } else if (engine().statistics.ions < 100) {
            ++stopped;
        }

        if (run % 7 == 0) {   // smaller, then back: the picture is stretched and redrawn
            platform::Rect smaller = frame;
            smaller.right = frame.left + (frame.right - frame.left) * 2 / 3;
            smaller.bottom = frame.top + (frame.bottom - frame.top) * 2 / 3;
            ASSERT_TRUE(platform::hooks::placeWindow(mainWindow, smaller));
            dispatchPending();
            ASSERT_TRUE(platform::hooks::placeWindow(mainWindow, frame));
            dispatchPending();
        }
        if (run % 11 == 0) {   // the zooming factor looked at and left as it was
            driver.onDialog("MAGSELECTION_DLG", [](pt::DialogScript& d) { d.closeBox(); });
            command(command::zoomingFactor);
            dispatchPending();
        }
        if (run % 13 == 0) {   // the ion source table opened and closed
            driver.onNextDialog([](pt::DialogScript& d) { d.closeBox(); });
            command(command::ionSource);
            dispatchPending();
        }
        if (run % 17 == 0) {   // the Parameters dialog left by its close box: no run
            driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
            command(command::parameters);
            dispatchPending();
        }

        const platform::hooks::LiveObjects now = platform::hooks::liveObjects();
        if (run == 1) {
            afterFirst = now;
        } else {
            ASSERT_EQ(now.windows, afterFirst.windows);
            ASSERT_EQ(now.contexts, afterFirst.contexts);
            ASSERT_EQ(now.pens, afterFirst.pens);
            ASSERT_EQ(now.fonts, afterFirst.fonts);
            ASSERT_EQ(now.bitmaps, afterFirst.bitmaps);
        }
        if (run == 10 || run == runs) {
            ::malloc_trim(0);   // what is free goes back first: only memory still held counts
            (run == 10 ? residentAt10 : residentAt200) = residentKb();
        }
    }
    EXPECT_GT(stopped, 0);
    std::printf("runs stopped by Escape: %d of %d\n", stopped, runs / 10);
    std::printf("resident memory: run 10 %ld kB, run %d %ld kB (%+.2f %%)\n", residentAt10, runs,
                residentAt200, 100.0 * (residentAt200 - residentAt10) / residentAt10);
    std::printf("held after every run: %d windows, %d contexts, %d pens, %d fonts, %d bitmaps\n",
                afterFirst.windows, afterFirst.contexts, afterFirst.pens, afterFirst.fonts,
                afterFirst.bitmaps);
    ASSERT_GT(residentAt10, 0);
    if (!sanitizerHoldsMemory) {
        EXPECT_LE(residentAt200, residentAt10 + residentAt10 / 20);   // within 5 %
    }

    // What the program holds between runs (the kept picture's context and bitmap among it)
    // goes with its windows: nothing of it is left.
    platform::destroyWindow(mainWindow);
    mainWindow = nullptr;
    dispatchPending();
    const platform::hooks::LiveObjects end = platform::hooks::liveObjects();
    EXPECT_EQ(end.windows, 0);
    EXPECT_EQ(end.contexts, 0);
    EXPECT_EQ(end.pens, 0);
    EXPECT_EQ(end.fonts, 0);
    EXPECT_EQ(end.bitmaps, 0);
}

}  // namespace
}  // namespace zephos::e2e
