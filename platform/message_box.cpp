// Message boxes: text kept exactly as given (line breaks, leading blanks), caption, OK,
// OK-Cancel or Yes-No buttons with plain text, stop, warning, question, information or no
// icon, owned by a window or system-modal without one. A Yes-No box must be answered: Escape
// and the close box do nothing there. The test driver presses the button while the box runs.
#include "platform/dialog_internal.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

namespace platform {

namespace {

QMessageBox::Icon iconOf(unsigned flags) {
    switch (flags & 0x00F0u) {
    case mbIconHand: return QMessageBox::Critical;
    case mbIconQuestion: return QMessageBox::Question;
    case mbIconWarning: return QMessageBox::Warning;
    case mbIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;   // NoButton: the box cannot be dismissed
};

ButtonSet buttonsOf(unsigned flags) {
    switch (flags & 0x000Fu) {
    case mbOkCancel: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
    case mbYesNo: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::NoButton};
    default: return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    }
}

int idOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Cancel: return idCancel;
    case QMessageBox::Yes: return idYes;
    case QMessageBox::No: return idNo;
    default: return idOk;
    }
}

QMessageBox::StandardButton buttonOf(int id) {
    switch (id) {
    case idCancel: return QMessageBox::Cancel;
    case idYes: return QMessageBox::Yes;
    case idNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// Qt would take No as a Yes-No box's escape button; here a box without one keeps Escape and
// its close box from ending it.
class ProgramMessageBox : public QMessageBox {
public:
    ProgramMessageBox(QWidget* owner, bool dismissable)
        : QMessageBox(owner), dismissable_(dismissable) {}

    // A close button only where the box can be dismissed. Set once the box is built, since
    // setting it up gives it Qt's own frame flags again.
    void setFrame(bool staysOnTop) { keepWithOwner(this, dismissable_, staysOnTop); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!dismissable_ && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!dismissable_ && isVisible() && clickedButton() == nullptr) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool dismissable_;
};

}  // namespace

int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
    Window* ownerWindow = isLiveWindow(owner) ? owner : nullptr;
    const ButtonSet set = buttonsOf(flags);

    ProgramMessageBox box(ownerWidgetOf(ownerWindow), set.escapeButton != QMessageBox::NoButton);
    box.setWindowTitle(caption ? textFromBytes(caption) : QStringLiteral("Error"));
    box.setTextFormat(Qt::PlainText);
    box.setText(textFromBytes(text ? text : ""));
    box.setIcon(iconOf(flags));
    box.setStandardButtons(set.buttons);
    // The style would put its icons on the buttons (an arrow on OK): the program's are text.
    for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
    box.setDefaultButton(set.defaultButton);
    if (set.escapeButton != QMessageBox::NoButton) box.setEscapeButton(set.escapeButton);
    box.setWindowModality(Qt::ApplicationModal);
    box.setFrame((flags & mbSystemModal) != 0);

    if (DialogDriverHooks* driver = dialogDriver()) {
        MessageBoxRequest request;
        request.owner = ownerWindow;
        request.text = text ? text : "";
        request.caption = caption ? caption : "Error";
        request.flags = flags;
        QTimer::singleShot(0, &box, [&box, driver, request, set] {
            const QMessageBox::StandardButton wanted = buttonOf(driver->answerMessageBox(request));
            QAbstractButton* button = box.button(set.buttons & wanted ? wanted : set.defaultButton);
            // The observer may have dismissed the box already (Escape, its close box).
            if (button && box.isVisible()) button->click();
        });
    }

    ActivationKeeper activation;
    ModalLoopScope scope;
    box.exec();
    if (QAbstractButton* clicked = box.clickedButton()) return idOf(box.standardButton(clicked));
    return idOf(set.escapeButton != QMessageBox::NoButton ? set.escapeButton : set.defaultButton);
}

}  // namespace platform
