// Message boxes through the test driver: the exact text (line breaks and leading blanks kept),
// caption, icon, buttons and owner reach the real box; answers come from the queue or the
// configurable defaults; a box opened inside a dialog's notification is answered too.
#include "platform/dialogs.h"
#include "platform/test_driver.h"

#include <QApplication>
#include <QMessageBox>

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

}  // namespace
