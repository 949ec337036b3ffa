// Message boxes through the test driver: the exact text (line breaks and leading blanks kept),
// caption, icon, buttons and owner reach the real box; answers come from the queue or the
// configurable defaults; a box opened inside a dialog's notification is answered too.
#include "recording_window.h"

#include "platform/dialogs.h"
#include "platform/internal.h"
#include "platform/test_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;
using platform::testing::MessageBoxButtons;
using platform::testing::MessageBoxIcon;
using platform::testing::MessageBoxRecord;
using platform::testing::TestDriver;

TEST(MessageBoxTest, TheShownBoxCarriesTheTextExactly) {
    TestDriver driver;
    const char* text = "Input a proper value!\n           (0<Rho<23)";
    QString shownText;
    QString shownTitle;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    driver.whileMessageBoxShown([&](const MessageBoxRecord&) {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownTitle = box->windowTitle();
            shownIcon = box->icon();
        }
    });
    EXPECT_EQ(messageBox(nullptr, text, "WARNING", mbOk | mbIconWarning), idOk);
    EXPECT_EQ(shownText.toStdString(), text);
    EXPECT_EQ(shownTitle.toStdString(), "WARNING");
    EXPECT_EQ(shownIcon, QMessageBox::Warning);

    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    const MessageBoxRecord& box = driver.messageBoxes()[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "WARNING");
    EXPECT_EQ(box.icon, MessageBoxIcon::Warning);
    EXPECT_EQ(box.buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_FALSE(box.systemModal);
}

TEST(MessageBoxTest, FlagsAnswersAndDefaults) {
    struct Case {
        unsigned flags;
        int scripted;            // 0: no scripted answer, the default applies
        MessageBoxIcon icon;
        MessageBoxButtons buttons;
        int expected;
    };
    const Case cases[] = {
        {mbOk, 0, MessageBoxIcon::None, MessageBoxButtons::Ok, idOk},
        {mbOk | mbIconHand | mbSystemModal, 0, MessageBoxIcon::Stop, MessageBoxButtons::Ok, idOk},
        {mbOkCancel | mbIconWarning, idCancel, MessageBoxIcon::Warning, MessageBoxButtons::OkCancel, idCancel},
        {mbOkCancel | mbIconWarning, 0, MessageBoxIcon::Warning, MessageBoxButtons::OkCancel, idOk},
        {mbYesNo | mbIconQuestion, idNo, MessageBoxIcon::Question, MessageBoxButtons::YesNo, idNo},
        {mbYesNo | mbIconQuestion, 0, MessageBoxIcon::Question, MessageBoxButtons::YesNo, idYes},
        {mbYesNo | mbIconQuestion, idOk, MessageBoxIcon::Question, MessageBoxButtons::YesNo, idYes},
        {mbOk | mbIconInformation, idCancel, MessageBoxIcon::Information, MessageBoxButtons::Ok, idOk},
    };
    for (const Case& c : cases) {
        TestDriver driver;
        if (c.scripted) driver.answerMessageBoxes({c.scripted});
        EXPECT_EQ(messageBox(nullptr, "text", "Caption", c.flags), c.expected) << std::hex << c.flags;
        ASSERT_EQ(driver.messageBoxes().size(), 1u);
        EXPECT_EQ(driver.messageBoxes()[0].icon, c.icon) << std::hex << c.flags;
        EXPECT_EQ(driver.messageBoxes()[0].buttons, c.buttons);
        EXPECT_EQ(driver.messageBoxes()[0].answer, c.expected);
        EXPECT_EQ(driver.messageBoxes()[0].systemModal, (c.flags & mbSystemModal) != 0);
    }

    TestDriver driver;
    driver.setDefaultAnswer(MessageBoxButtons::YesNo, idNo);
    driver.answerMessageBoxes({idYes});
    EXPECT_EQ(messageBox(nullptr, "restart?", "Question", mbYesNo), idYes);
    EXPECT_EQ(messageBox(nullptr, "restart?", "Question", mbYesNo), idNo);
    EXPECT_EQ(driver.pendingMessageBoxAnswers(), 0u);
}

const DialogTemplate askingDialog{
    "ASKING_DLG", "Asking", {120, 40}, {"Helv", 8},
    {
        {ControlKind::Edit, 101, "", {8, 8, 50, 12}, Style::TabStop},
        {ControlKind::DefPushButton, 1, "OK", {60, 20, 50, 14}, Style::TabStop},
    }};
const DialogTemplate* const askingTable[] = {&askingDialog};
const Module askingModule{nullptr, 0, nullptr, 0, askingTable, 1};

// A box owned by the dialog, opened from inside the dialog's change notification.
bool askingProc(DialogHandle dialog, const Message& message) {
    if (message.id == msgCommand && loWord(message.wParam) == 101 && hiWord(message.wParam) == enChange) {
        char text[16];
        getDlgItemText(dialog, 101, text, sizeof text);
        if (std::string(text) == "x") {
            const int answer = messageBox(dialog, "Delete OK?", "Confirmation", mbOkCancel | mbIconWarning);
            endDialog(dialog, answer);
        }
    }
    return true;
}

TEST(MessageBoxTest, ABoxInsideADialogNotificationIsAnsweredAndOwnedByTheDialog) {
    TestDriver driver;
    driver.answerMessageBoxes({idCancel});
    DialogHandle dialogHandle = nullptr;
    driver.onDialog("ASKING_DLG", [&](platform::testing::DialogScript& d) {
        dialogHandle = d.handle();
        d.typeText(101, "x");
    });
    EXPECT_EQ(dialogBox(&askingModule, "ASKING_DLG", nullptr, askingProc, 0), idCancel);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].caption, "Confirmation");
    EXPECT_EQ(driver.messageBoxes()[0].owner, dialogHandle);
    EXPECT_EQ(driver.history(), (std::vector<std::string>{"dialog ASKING_DLG", "box Confirmation: Delete OK?"}));
}

TEST(MessageBoxTest, AYesNoBoxCannotBeDismissedAndOthersCanWithTheirEscapeButton) {
    // A question must be answered: Escape (the program's interrupt key, likely pressed just
    // as the box comes up) and the close box leave it up, and it shows no close button. An OK
    // or OK-Cancel box goes with Escape or its close box as with its OK or Cancel.
    struct Case {
        unsigned flags;
        bool dismissable;
        int gestureAnswer;   // what Escape or the close box answers, when the box has one
    };
    const Case cases[] = {
        {mbYesNo | mbIconQuestion, false, 0},
        {mbOkCancel | mbIconWarning, true, idCancel},
        {mbOk | mbIconWarning, true, idOk},
    };
    for (const Case& c : cases) {
        for (bool escape : {true, false}) {
            TestDriver driver;
            driver.answerMessageBoxes({idYes});
            bool upAfterGesture = false;
            bool closeButton = true;
            driver.whileMessageBoxShown([&](const MessageBoxRecord&) {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
                if (escape) {
                    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(target, &press);
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(target, &release);
                } else {
                    box->close();
                }
                upAfterGesture = box->isVisible();
            });
            const int answer = messageBox(nullptr, "Restart?", "WARNING", c.flags);
            EXPECT_EQ(upAfterGesture, !c.dismissable) << std::hex << c.flags << " escape " << escape;
            EXPECT_EQ(closeButton, c.dismissable) << std::hex << c.flags;
            EXPECT_EQ(answer, c.dismissable ? c.gestureAnswer : idYes) << std::hex << c.flags;
        }
    }
}

TEST(MessageBoxTest, TheBoxGoesWithItsOwner) {
    // Transient for the owner's frame, with no minimise or maximise button of its own: a box
    // minimised apart from the main window would leave no way back to either.
    WindowHandle owner = platform_test::makeTestWindow(200, 100);
    TestDriver driver;
    Qt::WindowFlags flags;
    QWidget* parent = nullptr;
    driver.whileMessageBoxShown([&](const MessageBoxRecord&) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        flags = box->windowFlags();
        parent = box->parentWidget();
    });
    for (unsigned buttons : {mbOk, mbOkCancel, mbYesNo}) {
        messageBox(owner, "text", "Caption", buttons | mbIconWarning);
        EXPECT_EQ(parent, widgetOf(owner)) << buttons;
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint)) << buttons;
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint)) << buttons;
    }
    destroyWindow(owner);
}

// Run under Xvfb by platform_tests_xcb: the desktop's style puts icons on dialog buttons
// there (an arrow on OK), the offscreen platform does not.
TEST(X11MessageBoxTest, ButtonsArePlainText) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
    TestDriver driver;
    std::vector<std::string> iconsShown;
    int buttonsSeen = 0;
    driver.whileMessageBoxShown([&](const MessageBoxRecord&) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            ++buttonsSeen;
            if (!button->icon().isNull()) iconsShown.push_back(button->text().toStdString());
        }
    });
    for (unsigned buttons : {mbOk, mbOkCancel, mbYesNo}) messageBox(nullptr, "text", "Caption", buttons);
    EXPECT_EQ(buttonsSeen, 5);
    EXPECT_TRUE(iconsShown.empty()) << iconsShown.size() << " buttons with icons, first " << iconsShown.front();
}

}  // namespace
