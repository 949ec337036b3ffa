// Modal dialogs built from templates, message boxes, the save-file and print dialogs, and the
// printer device context. Templates are plain data; the layer turns Qt signals into the
// dialog procedure's notifications.
#pragma once

#include "platform/windows.h"

#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Dialog templates. Positions and sizes are in dialog units of the template's font.
enum class ControlKind {
    Static,           // left-aligned text; Style::Centered centres it
    GroupBox,
    Icon,             // text: the icon's resource name
    Edit,
    PushButton,
    DefPushButton,
    RadioButton,      // the program checks it (not automatic)
    AutoRadioButton,
    ComboBox,         // editable, with a sorted drop-down list
    HScrollBar,
};

namespace Style {
constexpr unsigned TabStop = 0x0001;
constexpr unsigned Group = 0x0002;
constexpr unsigned Centered = 0x0004;
constexpr unsigned Sort = 0x0008;
constexpr unsigned AutoHScroll = 0x0010;
}  // namespace Style

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DialogSize {
    int width = 0;
    int height = 0;
};

struct DialogFont {
    const char* face = "Helv";
    int pointSize = 8;
};

struct DialogControl {
    ControlKind kind = ControlKind::Static;
    int id = -1;
    const char* text = "";
    DialogRect rect;
    unsigned style = 0;
};

struct DialogTemplate {
    const char* name;
    const char* caption;
    DialogSize size;
    DialogFont font;
    std::vector<DialogControl> controls;
    Point position{};       // dialog units from the owner's client origin
};

// A dialog procedure returns true when it handled the message. It receives msgInitDialog,
// msgCommand (button clicks with bnClicked; edit fields with enChange, also for text the
// program sets, enSetFocus and enKillFocus; combo boxes with cbn codes), msgHScroll and
// msgClose (the close box).
using DialogProc = bool (*)(DialogHandle dialog, const Message& message);

constexpr int idOk = 1;
constexpr int idCancel = 2;
constexpr int idYes = 6;
constexpr int idNo = 7;

// Runs the dialog modally; returns the value given to endDialog, or -1 when the dialog
// cannot be created (unknown template, or the test driver asked for a failure). initParam is
// the dialog's own data: msgInitDialog brings it as lParam, and dialogInitParam gives it back
// in every notification while the dialog lives.
std::intptr_t dialogBox(InstanceHandle instance, const char* templateName, WindowHandle owner,
                        DialogProc procedure, std::intptr_t initParam);
std::intptr_t dialogInitParam(DialogHandle dialog);   // 0 for a handle that names no dialog
bool endDialog(DialogHandle dialog, std::intptr_t result);   // works from any notification

WindowHandle getDlgItem(DialogHandle dialog, int id);
bool setDlgItemText(DialogHandle dialog, int id, const char* text);
int getDlgItemText(DialogHandle dialog, int id, char* buffer, int bufferSize);
bool setDlgItemInt(DialogHandle dialog, int id, unsigned value, bool isSigned);
unsigned getDlgItemInt(DialogHandle dialog, int id, bool* translated, bool isSigned);
bool checkRadioButton(DialogHandle dialog, int firstId, int lastId, int checkId);
bool isDlgButtonChecked(DialogHandle dialog, int id);
bool limitText(DialogHandle dialog, int id, int maxCharacters);
// Selects the whole text of an edit field (or a combo box's field), as the edit's
// select-all message does; typing then replaces it.
bool selectDlgItemText(DialogHandle dialog, int id);
int comboAddString(DialogHandle dialog, int id, const char* text);   // index, or -1
int comboGetCount(DialogHandle dialog, int id);
int comboGetSelection(DialogHandle dialog, int id);
bool comboSetSelection(DialogHandle dialog, int id, int index);
int comboGetItemText(DialogHandle dialog, int id, int index, char* buffer, int bufferSize);
bool setScrollRange(WindowHandle scrollBar, int minimum, int maximum, bool redraw);
int setScrollPos(WindowHandle scrollBar, int position, bool redraw);   // returns the old one
int getScrollPos(WindowHandle scrollBar);
WindowHandle setFocus(WindowHandle window);
WindowHandle getFocus();

// ---------------------------------------------------------------------------------------------
// Message boxes.
constexpr unsigned mbOk = 0x0000;
constexpr unsigned mbOkCancel = 0x0001;
constexpr unsigned mbYesNo = 0x0004;
constexpr unsigned mbIconHand = 0x0010;       // stop / error
constexpr unsigned mbIconError = mbIconHand;
constexpr unsigned mbIconQuestion = 0x0020;
constexpr unsigned mbIconWarning = 0x0030;
constexpr unsigned mbIconExclamation = mbIconWarning;
constexpr unsigned mbIconInformation = 0x0040;
constexpr unsigned mbSystemModal = 0x1000;

// Returns idOk, idCancel, idYes or idNo. A null owner makes an ownerless box.
int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags);

// ---------------------------------------------------------------------------------------------
// Save-file dialog.
constexpr unsigned ofnOverwritePrompt = 0x0002;
constexpr unsigned ofnHideReadOnly = 0x0004;
constexpr unsigned ofnShowHelp = 0x0010;
constexpr unsigned ofnPathMustExist = 0x0800;

struct SaveFileRequest {
    std::uint32_t structSize = 0;     // the size the program's record declares (not checked)
    WindowHandle owner = nullptr;
    const char* filter = nullptr;     // pairs of NUL-terminated strings, ended by an empty one
    char* file = nullptr;             // in: initial name; out: the chosen path
    int fileSize = 0;
    const char* title = nullptr;
    const char* defaultExtension = nullptr;   // appended when the name has none
    unsigned flags = 0;
};
// true: a path was chosen. false: cancelled (commonDialogError() == 0) or failed.
bool getSaveFileName(SaveFileRequest& request);
unsigned commonDialogError();         // 0 after a cancel; a non-zero code after a failure

// Codes of commonDialogError.
constexpr unsigned cdErrInitialization = 0x0002;     // the request cannot be shown (no buffer)
constexpr unsigned pdErrNoDefaultPrinter = 0x1008;   // no printer to print on
constexpr unsigned fnErrInvalidFileName = 0x3002;
constexpr unsigned fnErrBufferTooSmall = 0x3003;     // the chosen path does not fit `file`

// ---------------------------------------------------------------------------------------------
// Print dialogs and the printer device context.
constexpr unsigned pdPrintSetup = 0x0040;
constexpr unsigned pdReturnDc = 0x0100;
constexpr unsigned pdShowHelp = 0x0800;
constexpr unsigned pdNoPageNums = 0x0008;
constexpr unsigned pdNoSelection = 0x0004;

struct PrinterSettings;   // the chosen printer and its settings, kept from dialog to dialog

struct PrintDialogRecord {
    std::uint32_t structSize = 0;
    WindowHandle owner = nullptr;
    DcHandle dc = nullptr;            // with pdReturnDc: the printer context after printDialog
    unsigned flags = 0;
    PrinterSettings* settings = nullptr;   // owned by the layer; keep the record for life
};
// The print dialog, or with pdPrintSetup the printer set-up dialog. true when confirmed.
bool printDialog(PrintDialogRecord& record);

// Printer contexts answer getDeviceCaps (printable size in mm, dots per inch) and take
// stretchDibBits; a document is started, paged and ended here. Results > 0 mean success.
int startDoc(DcHandle printer, const char* documentName);
// The same with the document's record; size is the size the program's record declares (not
// checked), output null for the printer itself. lastDocumentInfo: the record of the last
// document started, for tests.
struct DocumentInfo {
    std::uint32_t size = 0;
    const char* documentName = nullptr;
    const char* output = nullptr;
};
int startDoc(DcHandle printer, const DocumentInfo& info);
const DocumentInfo& lastDocumentInfo();
int startPage(DcHandle printer);
int endPage(DcHandle printer);
int endDoc(DcHandle printer);

}  // namespace platform
