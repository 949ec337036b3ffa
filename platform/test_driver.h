// The layer's test driver: runs the program headless (QT_QPA_PLATFORM=offscreen) by answering
// every message box, running scripts against modal dialogs as a user would, answering the
// save-file and print dialogs, and recording everything that was shown.
//
//   platform::testing::TestDriver driver;
//   driver.onDialog("INPUT_ATOM_DLG", [](DialogScript& d) { d.typeText(117, "5"); d.click(1); });
//   driver.answerMessageBoxes({idOk});
//   ... run the command ...
//   EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n          (1<=Eo<=100)");
#pragma once

#include "platform/dialogs.h"
#include "platform/test_hooks.h"

#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform {
class TemplateDialog;
}

namespace platform::testing {

// The core's hooks, so that a test needs only this header: Escape, the screen image of a
// window, the screen size and a window's rectangle, and the event pump.
using hooks::holdEscape;
using hooks::placeWindow;
using hooks::pressEscape;
using hooks::pressEscapeAtPoll;
using hooks::processEvents;
using hooks::readScreen;
using hooks::saveScreen;
using hooks::ScreenCopy;
using hooks::screenPixel;
using hooks::setScreenSize;

enum class MessageBoxIcon { None, Stop, Question, Warning, Information };
enum class MessageBoxButtons { Ok, OkCancel, YesNo };

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    unsigned flags = 0;
    WindowHandle owner = nullptr;        // null: an ownerless box
    bool systemModal = false;
    int answer = 0;                      // the button the driver pressed
};

struct DialogRecord {
    std::string templateName;
    std::string caption;
    bool failed = false;                 // the driver made its creation fail
    bool shown = false;                  // reached its modal loop (false: ended while opening)
    bool scripted = false;               // a script ran against it
    bool closedByDriver = false;         // still open after its script (or without one): closed
    std::intptr_t result = 0;
};

struct SaveFileRecord {
    std::uint32_t structSize = 0;
    WindowHandle owner = nullptr;
    std::string title;
    std::vector<std::string> filter;     // description, pattern, description, pattern, ...
    std::string initialName;
    std::string defaultExtension;
    unsigned flags = 0;
    std::string chosenPath;              // what the dialog returned; empty when it did not
};

struct PrintDialogShown {
    bool setup = false;                  // the printer set-up dialog
    WindowHandle owner = nullptr;
    unsigned flags = 0;
    bool confirmed = false;
    std::string outputFile;              // the PDF file the printer writes, when it is one
};

// The paper of a PDF "printer": size in mm and resolution in dots per inch.
struct PdfPaper {
    double widthMm = 210.0;
    double heightMm = 297.0;
    double marginMm = 0.0;               // unprintable border on every side
    int dotsPerInch = 300;
};

// One control of a dialog as it was built: what the user sees of it.
struct ControlShown {
    ControlKind kind = ControlKind::Static;
    int id = -1;
    std::string text;
    Rect pixels;                         // in the dialog's client area
    bool tabStop = false;                // Tab reaches it
    bool defaultButton = false;
    bool centred = false;                // a static text centred in its rectangle
};

class DialogScript;
using DialogScriptFunction = std::function<void(DialogScript&)>;

// A user in front of one open dialog. Every action goes through the dialog's real widgets and
// so through the notifications the procedure sees. Once the dialog has ended, actions do
// nothing and isOpen() is false.
class DialogScript {
public:
    explicit DialogScript(TemplateDialog* dialog);

    const std::string& templateName() const { return name_; }
    DialogHandle handle() const;
    bool isOpen() const;
    std::string caption() const;
    std::string text(int id) const;       // edit, combo field, static, button
    bool isChecked(int id) const;
    bool isEnabled(int id) const;
    bool exists(int id) const;
    int focusedId() const;                // 0 when no control has the focus
    std::string selectedText(int id) const;   // an edit field's selected text
    std::vector<std::string> comboItems(int id) const;
    int scrollPosition(int id) const;
    int limit(int id) const;              // an edit field's length limit
    std::vector<ControlShown> controls() const;   // every control, in tab order
    int unitsToPixelsX(int x) const;      // the dialog's own unit conversion
    int unitsToPixelsY(int y) const;

    void focus(int id);                   // as a click into the control: kill- and set-focus
    void pressTab();                      // the next tab stop
    // Focus, the caret to the end of the text (nothing selected), then one key per character.
    void typeText(int id, std::string_view text);
    void typeKeys(std::string_view text);           // into the focused control, where its caret is
    void backspace(int id, int count = 1);          // from the end of the text
    // Focus, the caret to the end, then the text inserted at once as a paste does: one
    // change, cut to the field's length limit.
    void paste(int id, std::string_view text);
    void clearText(int id);               // select all and delete: one change
    void selectAll(int id);               // focus, then the whole text selected: typing replaces it
    void click(int id);                   // a mouse click: focus to it, then the click
    void pressEnter();
    void pressEscape();
    enum class Arrow { Left, Right, Up, Down };
    void pressArrow(Arrow arrow);          // into the focused control
    void closeBox();
    void scroll(int id, unsigned code);   // sbLineLeft, sbLineRight, sbPageLeft, sbPageRight, sbLeft, sbRight
    void dragThumb(int id, int position); // track to the position, then release
    void chooseComboItem(int id, int index);
    void idle();                          // lets queued events (paints, deferred calls) run

private:
    void key(int qtKey, const std::string& text, QWidget* target);
    QWidget* widget(int id) const;
    TemplateDialog* live() const;         // null once the dialog object is gone

    TemplateDialog* dialog_;
    QPointer<QObject> alive_;             // the dialog can go with its owner while the script runs
    std::string name_;
};

// Installs itself as the layer's driver for its lifetime; one at a time.
class TestDriver {
public:
    TestDriver();
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // Dialogs. Scripts wait in one queue; a dialog that is shown takes the first script whose
    // template name matches (without regard to case) or that was queued for "the next dialog".
    // A script runs once, as a queued call inside the dialog's modal loop. A dialog still open
    // when its script returns, or shown without a script, gets its close box pressed.
    void onDialog(std::string templateName, DialogScriptFunction script);
    void onNextDialog(DialogScriptFunction script);
    // A standing script for every opening of the template that finds no queued one.
    void onEveryDialog(std::string templateName, DialogScriptFunction script);
    void failNextDialog();                       // the next dialogBox returns -1
    void failDialog(std::string templateName);   // the next dialogBox of this template does
    const std::vector<DialogRecord>& dialogs() const { return dialogs_; }
    std::size_t pendingDialogScripts() const { return scripts_.size(); }

    // Message boxes: answered from the queue (an answer the box has no button for gives its
    // default), then by the default: OK for OK and OK-Cancel boxes, Yes for Yes-No boxes.
    void answerMessageBoxes(std::vector<int> answers);
    void setDefaultAnswer(MessageBoxButtons buttons, int answer);
    // Called while the box is up, before its button is pressed.
    void whileMessageBoxShown(std::function<void(const MessageBoxRecord&)> observer);
    const std::vector<MessageBoxRecord>& messageBoxes() const { return messageBoxes_; }
    void clearMessageBoxes() { messageBoxes_.clear(); }
    std::size_t pendingMessageBoxAnswers() const { return answers_.size(); }

    // Save-file dialogs: answered in order; without an answer, cancelled.
    void answerSaveFile(std::string path);
    void cancelSaveFile();
    void failSaveFile(unsigned errorCode);
    const std::vector<SaveFileRecord>& saveFileDialogs() const { return saveFiles_; }

    // Print and printer set-up dialogs: answered in order; without an answer, cancelled.
    void printToPdf(std::string path, PdfPaper paper = {});   // choose a PDF file "printer"
    void confirmPrint();                                       // OK with the settings as they are
    void cancelPrint();
    const std::vector<PrintDialogShown>& printDialogs() const { return prints_; }

    // Everything modal in the order it came up: "dialog NAME" (also those made to fail),
    // "box CAPTION: TEXT", "save TITLE", "print", "print setup".
    const std::vector<std::string>& history() const { return history_; }
    // Forgets every record above (dialogs, boxes, save-file and print dialogs, the history);
    // the queued scripts and answers stay. For a long test that would otherwise keep a record
    // of every dialog it ever showed. Not while a dialog is up.
    void clearRecords();

    // Internal: the layer's hooks call these.
    struct Hooks;
    struct ScriptEntry {
        std::string templateName;        // empty: the next dialog
        DialogScriptFunction script;
    };
    struct PrintEntry {
        enum class Kind { Pdf, Confirm, Cancel } kind = Kind::Cancel;
        std::string path;
        PdfPaper paper;
    };
    struct SaveEntry {
        enum class Kind { Path, Cancel, Fail } kind = Kind::Cancel;
        std::string path;
        unsigned errorCode = 0;
    };

private:
    friend struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    std::deque<ScriptEntry> scripts_;
    std::vector<ScriptEntry> standingScripts_;
    int failNext_ = 0;
    std::vector<std::string> failNames_;
    std::vector<DialogRecord> dialogs_;
    std::deque<int> answers_;
    int defaultOk_ = idOk;
    int defaultOkCancel_ = idOk;
    int defaultYesNo_ = idYes;
    std::function<void(const MessageBoxRecord&)> messageBoxObserver_;
    std::vector<MessageBoxRecord> messageBoxes_;
    std::deque<SaveEntry> saveAnswers_;
    std::vector<SaveFileRecord> saveFiles_;
    std::deque<PrintEntry> printAnswers_;
    std::vector<PrintDialogShown> prints_;
    std::vector<std::string> history_;
};

}  // namespace platform::testing
