// Long use in one process: 200 default simulations back to back, driven as a user would,
// with Escape, resizes, other dialogs and the three exports (Save As, Print to a PDF file,
// Copy) between some of them. The layer's objects the program holds come back to the same
// counts after every run, the resident memory after run 200 stays within a few per cent
// of run 10, and the heap bytes in use after run 200 are those of run 20 but for a few kB.
#include "tests/e2e/file_checks.h"
#include "tests/heap_in_use.h"
#include "tests/e2e/program_fixture.h"

#include "picture/export_dib.h"
#include "picture/window_picture.h"
#include "resources/resource_ids.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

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

// The heap in use, from tests/heap_in_use.h. glibc keeps up to 7 freed blocks of each small
// size in a cache per thread and counts them as in use; over hundreds of runs that cache fills, slowly and up to its bound, and looks
// like growth in mallinfo2 (about 75 kB from run 10 to 200, 40 kB more by run 800, 35 kB
// more by run 3000, while the blocks the program holds at runs 200 and 1000 are the same to
// 110 bytes by a heap profiler). CTest starts the soak with that cache off
// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0, tests/e2e/CMakeLists.txt), so that the bytes
// in use are the program's own.
using test::heapBytesInUse;
using test::mallocThreadCacheOff;

// ZEPHOS_SOAK_RUNS=N makes it N runs (a multiple of 10, at least 20) for a longer look, with
// the heap in use printed every 100 runs; 0 for anything else.
int soakRuns() {
    const char* text = std::getenv("ZEPHOS_SOAK_RUNS");
    if (text == nullptr) return 200;
    char* end = nullptr;
    const long runs = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && runs >= 20 && runs <= 1000000 && runs % 10 == 0
               ? static_cast<int>(runs)
               : 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizerHoldsMemory = true;   // its quarantine and shadow grow on their own
#else
constexpr bool sanitizerHoldsMemory = false;
#endif

namespace fs = std::filesystem;

class Soak : public ProgramTest {
protected:
    // The band under the tool bar, as the client area is now.
    void bandSize(int& width, int& height) {
        platform::Rect client;
        platform::getClientRect(mainWindow, client);
        width = client.right;
        height = client.bottom - pictureTop;
    }

    // Save As over the one file of the folder, an older picture, confirming its replacement:
    // a 16-colour BMP of the band, pixel for pixel what the window shows afterwards.
    void saveAndCheck() {
        const fs::path file = dir / "soak.bmp";
        ASSERT_TRUE(fs::exists(file));
        driver.clearMessageBoxes();
        driver.answerSaveFile(file.string());
        driver.answerMessageBoxes({platform::idYes});
        command(command::saveAs);
        ASSERT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{});
        ASSERT_EQ(driver.messageBoxes().size(), 1u) << "the question about replacing it";
        ASSERT_EQ(window().picture.exportDib.memoryHandle, nullptr) << "the block is freed after the save";
        ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no stray file";

        int width = 0;
        int height = 0;
        bandSize(width, height);
        const std::size_t rowBytes = (static_cast<std::size_t>(width) * 4 + 31) / 32 * 4;
        const std::vector<unsigned char> b = fileBytes(file);
        ASSERT_EQ(b.size(), 118 + rowBytes * static_cast<std::size_t>(height));
        ASSERT_EQ(b[0], 'B');
        ASSERT_EQ(b[1], 'M');
        ASSERT_EQ(le32(b, 2), b.size());
        ASSERT_EQ(le32(b, 10), 118u);
        ASSERT_EQ(le32(b, 14), 40u);
        ASSERT_EQ(static_cast<std::int32_t>(le32(b, 18)), width);
        ASSERT_EQ(static_cast<std::int32_t>(le32(b, 22)), height);
        ASSERT_EQ(le16(b, 26), 1);
        ASSERT_EQ(le16(b, 28), 4);
        ASSERT_EQ(le32(b, 30), 0u);
        ASSERT_EQ(le32(b, 46), 16u);
        // Bottom-up rows of palette indices: each pixel's colour is the window's.
        const platform::hooks::ScreenCopy shown = screen();
        int mismatches = 0;
        for (int y = 0; y < height; ++y) {
            const std::size_t row = 118 + static_cast<std::size_t>(height - 1 - y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                const unsigned char byte = b[row + static_cast<std::size_t>(x) / 2];
                const std::size_t index = (x & 1) ? byte & 0xF : byte >> 4;
                const platform::ColourRef colour =
                    platform::rgb(b[56 + 4 * index], b[55 + 4 * index], b[54 + 4 * index]);
                mismatches += colour != shown.pixel(x, y + pictureTop) ? 1 : 0;
            }
        }
        ASSERT_EQ(mismatches, 0);
    }

    // Print to a PDF file "printer": one page, with the picture inked on it.
    void printAndCheck(int run) {
        const fs::path file = dir / ("run" + std::to_string(run) + ".pdf");
        driver.clearMessageBoxes();
        const std::size_t dialogsBefore = driver.printDialogs().size();
        driver.printToPdf(file.string(), pt::PdfPaper{203.0, 271.0, 0.0, 300});
        command(command::print);
        ASSERT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{});
        ASSERT_EQ(driver.printDialogs().size(), dialogsBefore + 1);
        ASSERT_EQ(window().picture.exportDib.memoryHandle, nullptr) << "the block is freed after printing";
        ASSERT_EQ(programState().printDialogRecord.dc, nullptr) << "the printer's context is deleted";
        const std::vector<unsigned char> b = fileBytes(file);
        ASSERT_GT(b.size(), 1000u);
        ASSERT_EQ(std::string(b.begin(), b.begin() + 5), "%PDF-");
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
            const std::string info = runTool("pdfinfo", {QString::fromStdString(file.string())}).toStdString();
            const std::size_t pages = info.find("Pages:");
            ASSERT_NE(pages, std::string::npos) << "pdfinfo reads it";
            ASSERT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
            // At 20 dpi: what is inked is the picture, in its colours beside black and white.
            const QString stem = QString::fromStdString((dir / "page").string());
            runTool("pdftoppm", {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"),
                                 QStringLiteral("-singlefile"), QString::fromStdString(file.string()), stem});
            const QImage page = QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(page.isNull());
            int coloured = 0;
            for (int y = 0; y < page.height(); ++y) {
                for (int x = 0; x < page.width(); ++x) {
                    const QRgb p = page.pixel(x, y);
                    coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p) ? 1 : 0;
                }
            }
            ASSERT_GT(coloured, 0) << "the ions' paths are on the page";
            fs::remove(stem.toStdString() + ".png");
        }
        fs::remove(file);
    }

    // Copy: the band on the clipboard as an image, pixel for pixel, in place of what it held.
    void copyAndCheck() {
        QGuiApplication::clipboard()->setText(QStringLiteral("before the copy"));
        driver.clearMessageBoxes();
        const platform::hooks::ScreenCopy before = screen();
        command(command::copy);
        ASSERT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{});
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->hasImage());
        ASSERT_FALSE(data->hasText());
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        int width = 0;
        int height = 0;
        bandSize(width, height);
        ASSERT_EQ(copied.width(), width);
        ASSERT_EQ(copied.height(), height);
        int mismatches = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = copied.pixel(x, y);
                mismatches += platform::rgb(qRed(p), qGreen(p), qBlue(p)) != before.pixel(x, y + pictureTop) ? 1 : 0;
            }
        }
        ASSERT_EQ(mismatches, 0);
    }

    fs::path dir;   // the exports' folder, inside the suite's working directory
};

TEST_F(Soak, TwoHundredRunsHoldNoMoreObjectsAndNoMoreMemory) {
    const int runs = soakRuns();
    ASSERT_GT(runs, 0) << "ZEPHOS_SOAK_RUNS is a multiple of 10, at least 20";
    platform::Rect frame;
    ASSERT_TRUE(platform::getWindowRect(mainWindow, frame));
    platform::hooks::LiveObjects afterFirst;
    long residentAt10 = 0;
    long residentAtEnd = 0;
    std::size_t heapAt20 = 0;
    std::size_t heapAtEnd = 0;
    int stopped = 0;
    int saved = 0;
    int printed = 0;
    int copied = 0;
    dir = fs::current_path() / "soak-exports";
    fs::create_directory(dir);
    std::ofstream(dir / "soak.bmp") << "an older picture\n";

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
            ASSERT_EQ(ProgramTest::run().statistics().ions, 100u);
        } else if (ProgramTest::run().statistics().ions < 100u) {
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
        // Each export first before run 10, so that what its first use sets up for good
        // (the PDF writer's fonts, the clipboard's image, the first message box) is in the
        // memory of run 10.
        if (run % 19 == 5) {   // Save As: 11 times
            ASSERT_NO_FATAL_FAILURE(saveAndCheck());
            ++saved;
            dispatchPending();
        }
        if (run % 23 == 8) {   // Print: 9 times
            ASSERT_NO_FATAL_FAILURE(printAndCheck(run));
            ++printed;
            dispatchPending();
        }
        if (run % 29 == 9) {   // Copy: 7 times
            ASSERT_NO_FATAL_FAILURE(copyAndCheck());
            ++copied;
            dispatchPending();
        }

        // The driver's records of every dialog, box and export (what the checks above read)
        // are the test's, not the program's: kept for 200 runs they would be 50 kB of it.
        driver.clearRecords();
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
            (run == 10 ? residentAt10 : residentAtEnd) = residentKb();
        }
        // By run 20 every action above has come once (the ion source table first at run
        // 13), and what its first use sets up for good is made.
        if (run == 20 || run == runs) (run == 20 ? heapAt20 : heapAtEnd) = heapBytesInUse();
        if (run % 100 == 0 && runs > 200) {
            const std::size_t heap = heapBytesInUse();   // trims first
            std::printf("run %d: heap in use %zu bytes, resident %ld kB\n", run, heap, residentKb());
        }
    }
    EXPECT_GT(stopped, 0);
    std::printf("runs stopped by Escape: %d of %d\n", stopped, runs / 10);
    std::printf("exports between runs: %d saved, %d printed, %d copied\n", saved, printed, copied);
    std::printf("resident memory: run 10 %ld kB, run %d %ld kB (%+.2f %%)\n", residentAt10, runs,
                residentAtEnd, 100.0 * (residentAtEnd - residentAt10) / residentAt10);
    std::printf("heap in use: run 20 %zu bytes, run %d %zu bytes (%+td)\n", heapAt20, runs, heapAtEnd,
                static_cast<std::ptrdiff_t>(heapAtEnd) - static_cast<std::ptrdiff_t>(heapAt20));
    std::printf("held after every run: %d windows, %d contexts, %d pens, %d fonts, %d bitmaps\n",
                afterFirst.windows, afterFirst.contexts, afterFirst.pens, afterFirst.fonts,
                afterFirst.bitmaps);
    ASSERT_GT(residentAt10, 0);
    if (!sanitizerHoldsMemory) {
        EXPECT_LE(residentAtEnd, residentAt10 + residentAt10 / 20);   // within 5 %
        // From run 20 on the bytes in use after a run move by about 1.5 kB (less after a
        // resize), and by 60 to 100 kB more after a run stopped by Escape, whose texts fill
        // the layer's cache of 32 drawn texts until the next run: neither run 20 nor the
        // last (a multiple of 10) is one. A record kept per run of even 50 bytes passes 8 kB
        // by run 200.
        EXPECT_TRUE(mallocThreadCacheOff())
            << "start it with GLIBC_TUNABLES=glibc.malloc.tcache_count=0, as CTest does";
        EXPECT_LE(heapAtEnd, heapAt20 + 8192);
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
