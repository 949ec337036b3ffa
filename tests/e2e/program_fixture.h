// The program started headless for one test: the main window and tool bar made as at entry,
// commands sent as the menu sends them, and the screen read back, with a second window that
// draws reference texts through the same layer for pixel comparisons. Every suite runs once
// as zephos32 and once as zephos16 (the process's --zephos-variant=, see e2e_main.cpp); what
// each build is expected to show is one row of buildTable below.
#pragma once

#include "platform/dialogs.h"
#include "platform/drawing.h"
#include "platform/test_driver.h"
#include "platform/test_hooks.h"
#include "platform/windows.h"
#include "resources/templates.h"
#include "shell/build_variant.h"
#include "shell/main_window.h"
#include "shell/program_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zephos::e2e {

namespace pt = platform::testing;

// What a build shows where the two differ, written out here rather than read from the
// program's own variant data.
struct BuildExpectations {
    const char* program;
    const BuildVariant* variant;   // handed to the program entry
    struct Tool {
        int command;
        const char* fileName;
        const char* failureMessage;
    } tools[3];
    bool toolsFoundOnPath;
    const char* englishHintFace;
    int englishHintY;
    int japaneseHintY;
    // The blanks before the colon of "  *Save As", "  *Print", "  *Exit", "  *Parameters",
    // "  *Calculator" and "  *Bitmap Viewer" in How to Use.
    int howToUsePadding[6];
    bool versionHas32bitLine;
    const char* versionLine;
    std::uint32_t printDialogRecordSize;
    std::uint32_t saveFileRecordSize;   // the Save As dialog's record
    std::uint32_t documentInfoSize;     // the print job's record
    bool screenSaverChangeAnnounced;
    IntegerWidth integerWidth;
    bool deletesDataBlkFirst;   // before the new file is renamed to data.blk
};

inline const BuildExpectations buildTable[] = {
    {"zephos32", &zephos32Variant,
     {{111, "solcalc32.exe", "Cannot execute SOLCALC32.EXE."},
      {112, "imgcap32.exe", "Cannot execute IMGCAP32.EXE."},
      {113, "picview32.exe", "Cannot execute PICVIEW32.EXE."}},
     false, "Helv", 4, 4, {8, 13, 14, 6, 11, 5}, true, "        Version 2.23", 66, 76, 20, true,
     IntegerWidth::bits32, false},
    {"zephos16", &zephos16Variant,
     {{111, "solcalc16.exe", "Cannot execute SOLCALC16.EXE."},
      {112, "imgcap16.exe", "Cannot execute IMGCAP16.EXE."},
      {113, "picview16.exe", "Cannot execute PICVIEW16.EXE."}},
     true, "System", 4, 5, {9, 15, 16, 5, 12, 6}, false, "        Version 1.22", 52, 72, 10, false,
     IntegerWidth::bits16, true},
};

// The build this process plays (set once by the suites' entry).
inline const BuildExpectations* buildUnderTest = &buildTable[0];
inline const BuildExpectations& build() { return *buildUnderTest; }
// Picks the build from "--zephos-variant=<program>"; false for an unknown program.
inline bool selectBuild(const char* program) {
    for (const BuildExpectations& row : buildTable) {
        if (std::strcmp(row.program, program) == 0) {
            buildUnderTest = &row;
            return true;
        }
    }
    return false;
}

inline std::intptr_t probeProc(platform::WindowHandle window, const platform::Message& message) {
    return platform::defWindowProc(window, message);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A question the test did not expect is answered No: no restart, the run goes on.
        driver.setDefaultAnswer(pt::MessageBoxButtons::YesNo, platform::idNo);
        ASSERT_TRUE(createProgramWindows(&programModule(), platform::swShowNormal,
                                         *build().variant));
        mainWindow = programState().mainWindow;
        ASSERT_NE(mainWindow, nullptr);
    }

    SimulationParameters& parameters() { return programState().parameters; }
    SimulationParameters& parameterSnapshot() { return programState().parameterSnapshot; }
    PlotRun& run() { return programState().run; }
    WindowState& window() { return programState().window; }

    // As the menu or the tool bar sends it: the whole command runs inside the call.
    void command(int id) {
        platform::sendMessage(mainWindow, platform::msgCommand,
                              platform::makeWParam(static_cast<unsigned>(id), 0), 0);
    }

    // The Parameters command confirmed with OK as it opens.
    void runWithOk() {
        driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.click(platform::idOk); });
        command(110);
    }

    // The message boxes shown ("caption: text"), without Save As's question about replacing
    // a file.
    std::vector<std::string> boxCaptionsAndTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : driver.messageBoxes()) {
            if (box.buttons == pt::MessageBoxButtons::YesNo &&
                box.text.find("already exists") != std::string::npos) {
                continue;
            }
            texts.push_back(box.caption + ": " + box.text);
        }
        return texts;
    }

    // Delivers what waits in the queue (size, move and paint messages) as the message loop
    // would, without running it.
    void dispatchPending() {
        platform::hooks::processEvents();
        platform::Message message;
        int guard = 0;
        while (platform::peekMessage(message, true) && ++guard < 1000) {
            platform::dispatchMessage(message);
        }
        platform::updateWindow(mainWindow);
    }

    platform::hooks::ScreenCopy screen() { return platform::hooks::readScreen(mainWindow); }

    // Draws text at (x, y) in a blank window of the main window's client size, through the
    // same layer and default font, and returns that window's screen.
    platform::hooks::ScreenCopy referenceText(int x, int y, const char* text,
                                              platform::ColourRef colour,
                                              const platform::FontSpec* font = nullptr) {
        static bool registered = false;
        if (!registered) {
            platform::WindowClass probe;
            probe.procedure = probeProc;
            probe.className = "ReferenceTextProbe";
            probe.background = platform::getStockObject(platform::StockObject::WhiteBrush);
            registered = platform::registerClass(probe);
        }
        platform::Rect client;
        platform::getClientRect(mainWindow, client);
        if (referenceWindow == nullptr) {
            referenceWindow = platform::createWindow(0, "ReferenceTextProbe", "reference",
                                                     platform::wsOverlappedWindow, 0, 0,
                                                     client.right + 40, client.bottom + 80,
                                                     nullptr, 0, nullptr, nullptr);
        }
        platform::DcHandle dc = platform::getDc(referenceWindow);
        platform::FontHandle made = font != nullptr ? platform::createFont(*font) : nullptr;
        platform::ObjectHandle previous = made != nullptr ? platform::selectObject(dc, made) : nullptr;
        platform::setTextColour(dc, colour);
        platform::textOut(dc, x, y, text, static_cast<int>(std::strlen(text)));
        if (previous != nullptr) {
            platform::selectObject(dc, previous);
        }
        platform::releaseDc(referenceWindow, dc);
        if (made != nullptr) {
            platform::deleteObject(made);
        }
        return platform::hooks::readScreen(referenceWindow);
    }

    // Counts the pixels of a rectangle where two screens differ.
    static int differingPixels(const platform::hooks::ScreenCopy& a,
                               const platform::hooks::ScreenCopy& b, int x, int y, int w, int h) {
        int count = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                if (a.pixel(i, j) != b.pixel(i, j)) {
                    ++count;
                }
            }
        }
        return count;
    }

    // Whether a text drawn by the program at (x, y) looks exactly as the layer draws it: the
    // whole neighbourhood matches, or with inkOnly (text over other drawing) every pixel of
    // the text's strokes does.
    ::testing::AssertionResult showsText(int x, int y, const char* text,
                                         platform::ColourRef colour = platform::rgb(0, 0, 0),
                                         const platform::FontSpec* font = nullptr,
                                         bool inkOnly = false) {
        const platform::hooks::ScreenCopy expected = referenceText(x, y, text, colour, font);
        const platform::hooks::ScreenCopy actual = screen();
        const int width = static_cast<int>(std::strlen(text)) * 12 + 8;
        int inked = 0;
        for (int j = y; j < y + 16; ++j) {
            for (int i = x; i < x + width; ++i) {
                inked += expected.pixel(i, j) != platform::rgb(255, 255, 255) ? 1 : 0;
            }
        }
        if (inked == 0) {
            return ::testing::AssertionFailure() << "the reference text drew nothing";
        }
        int diff = 0;
        if (inkOnly) {
            for (int j = y; j < y + 16; ++j) {
                for (int i = x; i < x + width; ++i) {
                    const platform::ColourRef e = expected.pixel(i, j);
                    diff += e != platform::rgb(255, 255, 255) && e != actual.pixel(i, j) ? 1 : 0;
                }
            }
        } else {
            diff = differingPixels(expected, actual, x, y, width, 16);
        }
        if (diff != 0) {
            return ::testing::AssertionFailure()
                   << diff << " pixels differ from \"" << text << "\" at " << x << "," << y;
        }
        return ::testing::AssertionSuccess();
    }

    void TearDown() override {
        if (referenceWindow != nullptr) {
            platform::destroyWindow(referenceWindow);
        }
        if (::testing::Test::HasFailure() && mainWindow != nullptr) {
            const std::string name =
                std::string("/tmp/zephos-e2e-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
            platform::hooks::saveScreen(mainWindow, name.c_str());
        }
    }

    pt::TestDriver driver;
    platform::WindowHandle mainWindow = nullptr;
    platform::WindowHandle referenceWindow = nullptr;
};

}  // namespace zephos::e2e
