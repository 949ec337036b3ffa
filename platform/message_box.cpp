// Message boxes: text kept exactly as given (line breaks, leading blanks), caption, OK,
// OK-Cancel or Yes-No buttons, stop, warning, question, information or no icon, owned by a
// window or system-modal without one. The test driver presses the button while the box runs.
#include "platform/dialog_internal.h"

#include <QAbstractButton>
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

}  // namespace

int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
    Window* ownerWindow = isLiveWindow(owner) ? owner : nullptr;
    const ButtonSet set = buttonsOf(flags);

    QMessageBox box(ownerWidgetOf(ownerWindow));
    box.setWindowTitle(caption ? textFromBytes(caption) : QStringLiteral("Error"));
    box.setTextFormat(Qt::PlainText);
    box.setText(textFromBytes(text ? text : ""));
    box.setIcon(iconOf(flags));
    box.setStandardButtons(set.buttons);
    box.setDefaultButton(set.defaultButton);
    if (set.escapeButton != QMessageBox::NoButton) box.setEscapeButton(set.escapeButton);
    box.setWindowModality(Qt::ApplicationModal);
    if (flags & mbSystemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    if (DialogDriverHooks* driver = dialogDriver()) {
        MessageBoxRequest request;
        request.owner = ownerWindow;
        request.text = text ? text : "";
        request.caption = caption ? caption : "Error";
        request.flags = flags;
        QTimer::singleShot(0, &box, [&box, driver, request, set] {
            const QMessageBox::StandardButton wanted = buttonOf(driver->answerMessageBox(request));
            QAbstractButton* button = box.button(set.buttons & wanted ? wanted : set.defaultButton);
            if (button) button->click();
        });
    }

    ActivationKeeper activation;
    ModalLoopScope scope;
    box.exec();
    if (QAbstractButton* clicked = box.clickedButton()) return idOf(box.standardButton(clicked));
    return idOf(set.escapeButton != QMessageBox::NoButton ? set.escapeButton : set.defaultButton);
}

}  // namespace platform
