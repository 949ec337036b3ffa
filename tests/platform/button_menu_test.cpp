// Owner-drawn buttons (draw requests with selected and disabled states, press tracking, the click
// forwarded to the parent) and menus from a template (structure, greying on init-menu, selection
// messages, commands only from enabled items).
#include "recording_window.h"

#include "platform/internal.h"

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;
using namespace platform_test;

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder() = Recorder{};
        window = makeTestWindow(320, 200);
        button = createWindow(0, "BUTTON", "", wsChild | wsVisible | bsOwnerDraw, 16, 1, 32, 20, window, 139,
                              nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        drainMessages();
    }
    void TearDown() override {
        destroyWindow(window);
        drainMessages();
    }
    std::vector<Recorded> drawsAndCommands() const {
        std::vector<Recorded> out;
        for (const Recorded& r : recorder().messages)
            if (r.id == msgDrawItem || r.id == msgCommand) out.push_back(r);
        return out;
    }
    WindowHandle window = nullptr;
    WindowHandle button = nullptr;
};

TEST_F(ButtonTest, PaintAsksTheParentToDrawTheWholeButtonInItsArea) {
    auto draws = recorder().of(msgDrawItem);
    ASSERT_EQ(draws.size(), 1u);
    const DrawItemInfo& info = draws[0].drawItem;
    EXPECT_EQ(info.controlType, odtButton);
    EXPECT_EQ(info.controlId, 139);
    EXPECT_EQ(info.itemAction, odaDrawEntire);
    EXPECT_EQ(info.itemState, 0u);
    EXPECT_EQ(info.item, button);
    EXPECT_EQ(info.itemRect.right, 32);
    EXPECT_EQ(info.itemRect.bottom, 20);
    EXPECT_EQ(draws[0].wParam, 139u);

    // What the parent draws through the request's context lands on the button's rectangle.
    recorder().hook = [](WindowHandle, const Message& m, std::intptr_t&) {
        if (m.id != msgDrawItem) return false;
        auto* request = reinterpret_cast<const DrawItemInfo*>(m.lParam);
        moveTo(request->dc, 0, 0, nullptr);
        lineTo(request->dc, 100, 0);
        return true;
    };
    invalidateRect(button, nullptr, true);
    drainMessages();
    EXPECT_EQ(hooks::screenPixel(window, 16, 1), rgb(0, 0, 0));
    EXPECT_EQ(hooks::screenPixel(window, 47, 1), rgb(0, 0, 0));
    EXPECT_NE(hooks::screenPixel(window, 48, 1), rgb(0, 0, 0)) << "clipped to the button";
    EXPECT_EQ(hooks::screenPixel(button, 0, 0), rgb(0, 0, 0));
}

TEST_F(ButtonTest, AClickShowsItSelectedThenForwardsTheCommand) {
    recorder() = Recorder{};
    hooks::mouseDown(window, 20, 5);
    drainMessages();
    EXPECT_TRUE(hooks::buttonShownPressed(button));
    hooks::mouseUp(window, 20, 5);
    drainMessages();
    auto log = drawsAndCommands();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].drawItem.itemAction, odaSelect);
    EXPECT_EQ(log[0].drawItem.itemState, odsSelected);
    EXPECT_EQ(log[1].drawItem.itemAction, odaSelect);
    EXPECT_EQ(log[1].drawItem.itemState, 0u);
    EXPECT_EQ(log[2].id, msgCommand);
    EXPECT_EQ(log[2].wParam, makeWParam(139, bnClicked));
    EXPECT_EQ(log[2].lParam, reinterpret_cast<std::intptr_t>(button));
    EXPECT_FALSE(hooks::buttonShownPressed(button));
}

TEST_F(ButtonTest, AReleaseArrivingWhileThePressIsStillBeingHandledCompletesTheClick) {
    // A quick click: the release reaches the layer while the press is being handled (the
    // pressed state drawing pumps events). It must not be lost with the rest of busy input.
    recorder() = Recorder{};
    QWidget* client = window->client;
    ASSERT_NE(client, nullptr);
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(20, 5), client->mapToGlobal(QPointF(20, 5)), Qt::LeftButton,
                          held, Qt::NoModifier);
        QCoreApplication::sendEvent(client, &event);
    };
    bool released = false;
    recorder().hook = [&](WindowHandle, const Message& m, std::intptr_t&) {
        if (m.id == msgDrawItem && !released) {
            released = true;
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
        return false;
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    drainMessages();
    ASSERT_TRUE(released);
    EXPECT_EQ(recorder().of(msgCommand).size(), 1u);
    EXPECT_FALSE(hooks::buttonShownPressed(button));

    // A press that comes while a command runs is ignored, and so is its release.
    recorder() = Recorder{};
    recorder().hook = [&](WindowHandle w, const Message& m, std::intptr_t&) {
        if (w == window && m.id == msgCommand && loWord(m.wParam) == 900) {
            send(QEvent::MouseButtonPress, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
        return false;
    };
    sendMessage(window, msgCommand, makeWParam(900, 0), 0);
    recorder().hook = nullptr;
    drainMessages();
    EXPECT_EQ(recorder().of(msgCommand).size(), 1u) << "only the command itself";
    EXPECT_FALSE(hooks::buttonShownPressed(button));
}

TEST_F(ButtonTest, AClickArrivingWhileAShortMessageIsHandledCounts) {
    // The pointer moves onto the button and clicks at once: press and release reach the
    // layer while the set-cursor of the move, or a paint, is handled (their drawing pumps
    // events). The click is only queued there, so it must count.
    QWidget* client = window->client;
    ASSERT_NE(client, nullptr);
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(20, 5), client->mapToGlobal(QPointF(20, 5)), Qt::LeftButton,
                          held, Qt::NoModifier);
        QCoreApplication::sendEvent(client, &event);
    };
    for (unsigned during : {unsigned(msgSetCursor), unsigned(msgDrawItem)}) {
        recorder() = Recorder{};
        bool clicked = false;
        recorder().hook = [&](WindowHandle w, const Message& m, std::intptr_t&) {
            if (w == window && m.id == during && !clicked) {
                clicked = true;
                send(QEvent::MouseButtonPress, Qt::LeftButton);
                send(QEvent::MouseButtonRelease, Qt::NoButton);
            }
            return false;
        };
        if (during == msgSetCursor) hooks::mouseMove(window, 20, 5);
        else invalidateRect(button, nullptr, true);
        drainMessages();
        recorder().hook = nullptr;
        drainMessages();
        ASSERT_TRUE(clicked) << during;
        EXPECT_EQ(recorder().of(msgCommand).size(), 1u) << during;
        EXPECT_FALSE(hooks::buttonShownPressed(button)) << during;
    }
}

TEST_F(ButtonTest, DraggingOffTheButtonReleasesItWithoutACommand) {
    recorder() = Recorder{};
    hooks::mouseDown(window, 20, 5);
    hooks::mouseMove(window, 200, 100);
    hooks::mouseMove(window, 30, 10);
    hooks::mouseMove(window, 200, 100);
    hooks::mouseUp(window, 200, 100);
    drainMessages();
    auto log = drawsAndCommands();
    ASSERT_EQ(log.size(), 4u);
    const unsigned states[] = {odsSelected, 0, odsSelected, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].id, msgDrawItem);
        EXPECT_EQ(log[i].drawItem.itemState, states[i]) << i;
    }
}

TEST_F(ButtonTest, ADisabledButtonShowsDisabledAtOnceAndIgnoresClicks) {
    recorder() = Recorder{};
    EXPECT_FALSE(enableWindow(button, false));
    auto draws = recorder().of(msgDrawItem);
    ASSERT_EQ(draws.size(), 1u) << "redrawn at once, without waiting for the loop";
    EXPECT_EQ(draws[0].drawItem.itemAction, odaDrawEntire);
    EXPECT_EQ(draws[0].drawItem.itemState, odsDisabled);
    hooks::clickButton(button);
    drainMessages();
    EXPECT_TRUE(recorder().of(msgCommand).empty());
    EXPECT_EQ(recorder().of(msgDrawItem).size(), 1u);
    EXPECT_TRUE(enableWindow(button, true));
    EXPECT_TRUE(isWindowEnabled(button));
    hooks::clickButton(button);
    drainMessages();
    EXPECT_EQ(recorder().of(msgCommand).size(), 1u);
}

TEST_F(ButtonTest, MouseMovesAskTheChildAndThenItsParentForTheCursor) {
    recorder() = Recorder{};
    hooks::mouseMove(window, 20, 5);
    drainMessages();
    auto cursors = recorder().of(msgSetCursor);
    ASSERT_EQ(cursors.size(), 1u) << "the button has the built-in procedure; only the parent records";
    EXPECT_EQ(cursors[0].window, window);
    EXPECT_EQ(cursors[0].wParam, reinterpret_cast<std::uintptr_t>(button));
    Point p;
    ASSERT_TRUE(getCursorPos(p));
    ASSERT_TRUE(screenToClient(window, p));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 5);
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder() = Recorder{};
        window = makeTestWindow();
        recorder() = Recorder{};
    }
    void TearDown() override {
        recorder().hook = nullptr;
        destroyWindow(window);
        drainMessages();
    }
    WindowHandle window = nullptr;
};

TEST_F(MenuTest, TheBarFollowsTheTemplateWithHelpLast) {
    auto items = hooks::menuItems(window);
    std::string outline;
    for (const auto& item : items) {
        outline += std::string(static_cast<std::size_t>(item.depth) * 2, ' ');
        outline += item.kind == MenuItemKind::Separator ? std::string("----") : item.text;
        // Two appends, not " " + to_string(...): gcc 12 warns falsely (-Wrestrict) on that
        // operator+ once inlined.
        if (item.commandId) {
            outline += ' ';
            outline += std::to_string(item.commandId);
        }
        outline += "\n";
    }
    EXPECT_EQ(outline,
              "&File\n"
              "  Save &As... 101\n"
              "  ----\n"
              "  &Print... 104\n"
              "  &Exit 105\n"
              "&Monte Carlo\n"
              "  Zooming &Factor... 108\n"
              "  &Choice\n"
              "    &Ion Source... 107\n"
              "    &Specimen... 109\n"
              "&Help\n"
              "  &About... 114\n");
    // Help stands at the right end of the bar, clear of the other pop-ups.
    Menu* menu = getMenu(window);
    ASSERT_NE(menu->helpBar, nullptr);
    QMenuBar* bar = menu->bar;
    bar->adjustSize();
    int othersRight = 0;
    for (QAction* action : bar->actions()) othersRight = std::max(othersRight, bar->actionGeometry(action).right());
    QRect help = menu->helpBar->geometry();
    EXPECT_GT(help.left(), othersRight);
    EXPECT_GE(help.right(), bar->width() - 8);
    EXPECT_EQ(hooks::windowTitle(window), "Test window");
    EXPECT_EQ(hooks::findTopLevelWindow("zephostestwindow"), window);
}

TEST_F(MenuTest, InitMenuGreysItemsBeforeTheMenuOpensAndGreyItemsSendNothing) {
    bool havePicture = false;
    recorder().hook = [&](WindowHandle w, const Message& m, std::intptr_t&) {
        if (m.id != msgInitMenu) return false;
        MenuHandle menu = reinterpret_cast<MenuHandle>(m.wParam);
        EXPECT_EQ(menu, getMenu(w));
        for (int id : {101, 104})
            EXPECT_GE(enableMenuItem(menu, id, mfByCommand | (havePicture ? mfEnabled : mfGrayed)), 0);
        return true;
    };
    EXPECT_FALSE(hooks::chooseMenuCommand(window, 101));
    drainMessages();
    EXPECT_TRUE(recorder().of(msgCommand).empty());
    EXPECT_FALSE(isMenuItemEnabled(getMenu(window), 101));
    EXPECT_TRUE(isMenuItemEnabled(getMenu(window), 105));
    EXPECT_GE(recorder().indexOf(msgInitMenu), 0);
    EXPECT_FALSE(recorder().of(msgMenuSelect).empty()) << "moving onto the item tells the window";

    havePicture = true;
    EXPECT_TRUE(hooks::chooseMenuCommand(window, 101));
    EXPECT_TRUE(hooks::chooseMenuCommand(window, 109)) << "an item of a nested pop-up";
    drainMessages();
    auto commands = recorder().of(msgCommand);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, makeWParam(101, 0));
    EXPECT_EQ(commands[0].lParam, 0);
    EXPECT_EQ(commands[1].wParam, makeWParam(109, 0));
    EXPECT_EQ(enableMenuItem(getMenu(window), 999, mfGrayed), -1);
    EXPECT_EQ(enableMenuItem(getMenu(window), 101, mfGrayed), static_cast<int>(mfEnabled));
    EXPECT_EQ(enableMenuItem(getMenu(window), 101, mfEnabled), static_cast<int>(mfGrayed));
}

}  // namespace
