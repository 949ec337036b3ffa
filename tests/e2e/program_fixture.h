// The program started headless for one test: the main window and tool bar made as at entry,
// commands sent as the menu sends them, and the screen read back, with a second window that
// draws reference texts through the same layer for pixel comparisons.
#pragma once

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/test_driver.h"
#include "platform/test_hooks.h"
#include "resources/templates.h"
#include "shell/main_window.h"
#include "shell/program_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zephos::e2e {

namespace pt = platform::testing;

inline std::intptr_t probeProc(platform::WindowHandle window, const platform::Message& message) {
    return platform::defWindowProc(window, message);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A question the test did not expect is answered No: no restart, the run goes on.
        driver.setDefaultAnswer(pt::MessageBoxButtons::YesNo, platform::idNo);
        ASSERT_TRUE(createProgramWindows(&programModule(), platform::swShowNormal));
        mainWindow = programState().mainWindow;
        ASSERT_NE(mainWindow, nullptr);
    }

    Engine& engine() { return programState().engine; }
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
