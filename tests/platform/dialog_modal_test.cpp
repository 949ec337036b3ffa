// A dialog opened from inside a window's command, as the program opens all of them: typed input
// reaches it although the command is busy, the owner's queued paint is delivered while it runs,
// it sits at its template position from the owner's client origin, and focus moves made by Qt
// itself (Tab, a mouse press) notify like the driver's own.
#include "platform/dialogs.h"
#include "platform/internal.h"
#include "platform/test_driver.h"
#include "recording_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace platform;
using platform::testing::DialogScript;
using platform::testing::TestDriver;
using platform_test::recorder;

DialogTemplate placedDialog() {
    DialogTemplate t{
        "PLACED_DLG", "Placed", {200, 80}, {"Helv", 8},
        {
            {ControlKind::Edit, 117, "", {130, 6, 50, 12}, Style::TabStop},
            {ControlKind::Edit, 118, "", {130, 22, 50, 12}, Style::TabStop},
            {ControlKind::DefPushButton, 1, "OK", {110, 56, 60, 16}, Style::TabStop},
        }};
    t.position = {10, 10};
    return t;
}
const DialogTemplate placed = placedDialog();
const DialogTemplate* const placedTable[] = {&placed};
const Module placedModule{nullptr, 0, nullptr, 0, placedTable, 1};

std::vector<std::string>* lines = nullptr;

bool loggingProc(DialogHandle dialog, const Message& m) {
    if (m.id != msgCommand) return true;
    const int id = static_cast<int>(loWord(m.wParam));
    const unsigned code = hiWord(m.wParam);
    char text[32] = "";
    getDlgItemText(dialog, id, text, sizeof text);
    const std::string what = code == enChange ? "change" : code == enSetFocus ? "setfocus"
                           : code == enKillFocus ? "killfocus" : "clicked";
    lines->push_back(std::to_string(id) + " " + what + (code == enChange ? std::string(" ") + text : ""));
    // A warning shown from inside the change notification, as the element lookups do.
    if (code == enChange && id == 118 && std::string(text) == "9") messageBox(dialog, "warned", "WARNING", mbOk);
    if (id == 1 && code == bnClicked) endDialog(dialog, 1);
    return true;
}

class DialogModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_test::registerTestClasses();
        window = platform_test::makeTestWindow(400, 300);
        lines = &log;
    }
    void TearDown() override {
        lines = nullptr;
        recorder() = platform_test::Recorder{};
        if (window) destroyWindow(window);
    }
    WindowHandle window = nullptr;
    std::vector<std::string> log;
    TestDriver driver;
};

TEST_F(DialogModalTest, OpenedFromACommandItTakesInputAndTheOwnerIsRepaintedMeanwhile) {
    recorder() = platform_test::Recorder{};
    bool paintedDuringDialog = false;
    bool busyInScript = true;
    Point offset;
    int dialogWidth = 0;
    driver.onDialog("PLACED_DLG", [&](DialogScript& d) {
        busyInScript = hooks::busy();
        Rect frame;
        getWindowRect(d.handle(), frame);
        offset = {frame.left, frame.top};
        screenToClient(window, offset);
        Rect client;
        getClientRect(d.handle(), client);
        dialogWidth = client.right;
        d.typeText(117, "42");
        for (int i = 0; i < 200 && recorder().of(msgPaint).empty(); ++i) d.idle();
        paintedDuringDialog = !recorder().of(msgPaint).empty();
        d.click(1);
    });
    std::intptr_t result = 0;
    recorder().hook = [&](WindowHandle w, const Message& m, std::intptr_t&) {
        if (m.id != msgUser) return false;
        invalidateRect(w, nullptr, true);   // waits: the command is busy
        result = dialogBox(&placedModule, "PLACED_DLG", w, loggingProc, 0);
        return true;
    };
    sendMessage(window, msgUser, 0, 0);

    EXPECT_EQ(result, 1);
    EXPECT_FALSE(busyInScript);
    EXPECT_TRUE(paintedDuringDialog);
    EXPECT_EQ(std::count(log.begin(), log.end(), "117 change 42"), 1);
    // Ten dialog units from the owner's client origin; the client is 200 units wide.
    EXPECT_NEAR(offset.x, dialogWidth / 20.0, 1.0);
    EXPECT_GT(offset.y, 0);
}

TEST_F(DialogModalTest, QtsOwnFocusMovesNotifyAndABoxAboveTheDialogDoesNot) {
    driver.answerMessageBoxes({idOk});
    driver.onDialog("PLACED_DLG", [&](DialogScript& d) {
        QWidget* dialog = widgetOf(d.handle());
        ASSERT_NE(dialog, nullptr);
        d.idle();
        ASSERT_TRUE(dialog->isActiveWindow()) << "the offscreen platform activates shown windows";
        QWidget* first = widgetOf(getDlgItem(d.handle(), 117));
        ASSERT_EQ(QApplication::focusWidget(), first);

        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(first, &tab);
        EXPECT_EQ(d.focusedId(), 118);

        d.typeKeys("9");                       // the procedure warns from inside the change
        d.idle();
        EXPECT_EQ(d.focusedId(), 118);

        // What Qt does on a real mouse press into the field (a synthesized press is not
        // spontaneous, and Qt gives focus only for spontaneous ones).
        widgetOf(getDlgItem(d.handle(), 117))->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(d.focusedId(), 117);
        d.click(1);
    });
    EXPECT_EQ(dialogBox(&placedModule, "PLACED_DLG", window, loggingProc, 0), 1);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    const std::vector<std::string> expected{
        "117 setfocus", "117 killfocus", "118 setfocus", "118 change 9",
        "118 killfocus", "117 setfocus", "117 killfocus", "1 clicked",
    };
    EXPECT_EQ(log, expected);
}

}  // namespace

namespace {

TEST_F(DialogModalTest, ADialogWhoseOwnerIsDestroyedEndsWithoutCallingItsProcedureAgain) {
    driver.onDialog("PLACED_DLG", [&](DialogScript& d) {
        destroyWindow(window);
        d.typeText(117, "1");
        EXPECT_FALSE(d.isOpen());
    });
    EXPECT_EQ(dialogBox(&placedModule, "PLACED_DLG", window, loggingProc, 0), -1);
    EXPECT_EQ(log, std::vector<std::string>{"117 setfocus"});
    window = nullptr;
}

TEST_F(DialogModalTest, AMinimisedDialogOrBoxComesBackWithItsOwner) {
    // Some window managers offer to minimise every window and take the owner along; the
    // modal window and its owner come back at once, so neither is left with no way back.
    QWidget* owner = widgetOf(window);
    ASSERT_NE(owner, nullptr);
    auto minimiseAndLook = [&](QWidget* modal, bool& cameBack, Qt::WindowFlags& flags) {
        flags = modal->windowFlags();
        owner->showMinimized();
        modal->showMinimized();
        for (int i = 0; i < 20 && (modal->isMinimized() || owner->isMinimized()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        cameBack = !modal->isMinimized() && modal->isVisible() && !owner->isMinimized();
    };
    bool dialogBack = false;
    bool boxBack = false;
    Qt::WindowFlags dialogFlags;
    Qt::WindowFlags boxFlags;
    driver.whileMessageBoxShown([&](const platform::testing::MessageBoxRecord&) {
        if (QWidget* box = QApplication::activeModalWidget()) minimiseAndLook(box, boxBack, boxFlags);
    });
    driver.onDialog("PLACED_DLG", [&](DialogScript& d) {
        minimiseAndLook(widgetOf(d.handle()), dialogBack, dialogFlags);
        messageBox(d.handle(), "warned", "WARNING", mbOk);
        d.click(1);
    });
    dialogBox(&placedModule, "PLACED_DLG", window, loggingProc, 0);
    EXPECT_TRUE(dialogBack);
    EXPECT_TRUE(boxBack);
    for (Qt::WindowFlags flags : {dialogFlags, boxFlags}) {
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    }
}

}  // namespace
