// Internal records of the dialogs half of the layer: the Qt dialog built from a template, the
// printer settings record, and the hooks through which the test driver answers modal boxes.
// Only platform/ sources include this; tests reach it through platform/test_driver.h.
#pragma once

#include "platform/dialogs.h"
#include "platform/internal.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class QPrinter;

namespace platform {

// The code commonDialogError reports (the save-file and print dialogs set it).
void setCommonDialogError(unsigned code);

// Text of the program's byte strings: the Western code page, as the dialogs show it.
QString textFromBytes(const char* text);
std::string bytesFromText(const QString& text);

// Gives the activation back, when a modal box or dialog has gone, to the window that had it
// (a display server without a window manager, such as the offscreen one, would leave none).
class ActivationKeeper {
public:
    ActivationKeeper();
    ~ActivationKeeper();
    ActivationKeeper(const ActivationKeeper&) = delete;
    ActivationKeeper& operator=(const ActivationKeeper&) = delete;

private:
    QPointer<QWidget> window_;
};

// A modal dialog or box stays with its owner: transient for it, no minimise or maximise button
// asked of the window manager, a close button only when withCloseButton, and a minimise that
// the window manager does anyway (some offer it on every window, and take the owner along) is
// undone at once, owner included, so the modal window cannot vanish with no way back to it.
// Call before the window is shown.
void keepWithOwner(QWidget* modal, bool withCloseButton, bool staysOnTop = false);

// ---------------------------------------------------------------------------------------------
// A modal dialog built from a template. Its window handle is a wrapped widget; every control is
// a wrapped child with its template id, so getDlgItem and getDlgCtrlId work on them.
class TemplateDialog : public QDialog {
public:
    struct Control {
        const DialogControl* entry = nullptr;   // its line of the template
        QWidget* widget = nullptr;
        Window* handle = nullptr;
        int group = 0;                   // radio groups: index of the group this control is in
    };

    TemplateDialog(const DialogTemplate& dialogTemplate, InstanceHandle instance, QWidget* owner,
                   WindowHandle ownerHandle, DialogProc procedure);
    ~TemplateDialog() override;

    const DialogTemplate& dialogTemplate() const { return template_; }
    Window* handle() const { return handle_; }
    bool handleAlive() const;            // false once the handle went (with the owner)
    std::vector<Control>& controls() { return controls_; }
    Control* control(int id);
    Control* controlOfWidget(const QObject* widget);

    // Sends a message to the dialog procedure unless the dialog has ended.
    bool send(unsigned id, std::uintptr_t wParam, std::intptr_t lParam);
    void notifyCommand(const Control& control, unsigned code);

    // Moves the keyboard focus as the dialog manager does: kill-focus to the old control,
    // set-focus to the new one, each notified once.
    void moveFocus(Control* control);
    Control* focusedControl();
    Control* firstTabStop();
    Control* defaultButton();

    // Sets an edit field's text as the program does; the change is notified once.
    void setControlText(Control& control, const QString& text);

    void end(std::intptr_t result);
    bool ended() const { return ended_; }
    std::intptr_t result() const { return result_; }
    bool shown() const { return shown_; }
    // The value the dialog was created with, for every notification of its procedure.
    std::intptr_t initParam() const { return initParam_; }
    void setInitParam(std::intptr_t value) { initParam_ = value; }

    // Runs the modal loop (the dialog is shown first); returns when the dialog ends.
    void runModal();

    // Dialog units to pixels for the template's font.
    int unitsToPixelsX(int x) const { return (x * baseWidth_ + 2) / 4; }
    int unitsToPixelsY(int y) const { return (y * baseHeight_ + 4) / 8; }

    // Programmatic changes to a combo box or a line edit must not read as user notifications.
    int quietDepth = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override {}
    void accept() override {}

private:
    void buildControls(InstanceHandle instance);
    QWidget* makeControl(const DialogControl& entry, InstanceHandle instance, int group);
    void clickDefault();

    DialogTemplate template_;
    DialogProc procedure_;
    Window* handle_ = nullptr;
    unsigned long handleSerial_ = 0;
    std::vector<Control> controls_;
    int focusedId_ = 0;
    bool hasFocusedControl_ = false;
    bool ended_ = false;
    bool shown_ = false;
    std::intptr_t result_ = 0;
    std::intptr_t initParam_ = 0;
    QEventLoop* loop_ = nullptr;
    int baseWidth_ = 6;
    int baseHeight_ = 13;
};

// The dialog a handle names, or null.
TemplateDialog* templateDialogOf(DialogHandle dialog);

// ---------------------------------------------------------------------------------------------
// The chosen printer and its settings, kept by the layer from dialog to dialog. The printer is
// the one every printer context of the record draws onto.
struct PrinterSettings {
    std::unique_ptr<QPrinter> printer;
    bool chosen = false;                 // a dialog was confirmed at least once
};

// ---------------------------------------------------------------------------------------------
// Hooks of the test driver. While a driver is installed, the layer asks it before and while
// it shows anything modal; without one the real Qt dialogs run for a user.
struct MessageBoxRequest {
    WindowHandle owner = nullptr;
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

struct SaveFileAnswer {
    enum class Kind { Path, Cancel, Fail } kind = Kind::Cancel;
    std::string path;
    unsigned errorCode = 0;
};

struct PrintAnswer {
    bool confirmed = false;
    bool toPdf = false;                  // confirmed and switched to a PDF file "printer"
    std::string pdfPath;
    double paperWidthMm = 210.0;
    double paperHeightMm = 297.0;
    double marginMm = 0.0;               // unprintable border on every side
    int dotsPerInch = 300;
};

class DialogDriverHooks {
public:
    virtual ~DialogDriverHooks() = default;
    // Before a dialog is created: true makes it fail (dialogBox returns -1).
    virtual bool failDialog(const char* templateName) = 0;
    // The dialog was built from its template (before msgInitDialog).
    virtual void dialogCreated(TemplateDialog& dialog) = 0;
    // The dialog is shown and its loop is about to run: schedule the script as a queued call.
    virtual void dialogShown(TemplateDialog& dialog) = 0;
    // The dialog ended (shown or not).
    virtual void dialogEnded(TemplateDialog& dialog) = 0;
    // The box is built and about to run: returns the id of the button to press. Called from a
    // queued call inside the box's own modal loop.
    virtual int answerMessageBox(const MessageBoxRequest& request) = 0;
    virtual SaveFileAnswer answerSaveFile(const SaveFileRequest& request) = 0;
    virtual PrintAnswer answerPrint(const PrintDialogRecord& record, bool setup) = 0;
};

DialogDriverHooks* dialogDriver();
void setDialogDriver(DialogDriverHooks* hooks);

}  // namespace platform
