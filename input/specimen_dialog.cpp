// The Specimen command: the selection dialog (list, load, start an editing), the editing
// loop with its warnings and its confirmation, the choice of the cut in data.blk, and the
// editing dialog's field checks. data.blk stays open and locked from the start of an editing
// to its end, whichever way the editing ends.
#include "input/specimen_dialog.h"

#include "engine/parameter_fields.h"
#include "engine/text_buffer.h"
#include "engine/text_reading.h"
#include "input/dialog_data.h"
#include "input/dialog_failure.h"
#include "input/specimen_file.h"

#include <cstring>
#include <optional>
#include <string>

namespace zephos {

namespace {

constexpr int nameReadSize = specimenNameLength + 1;   // names are read up to 18 characters
constexpr int fieldReadSize = 20;                       // value fields up to 19

using NumberText = char (SimulationParameters::*)[numberTextSize];
using Number = double SimulationParameters::*;

// The three value fields: the warning of a refusal (their blanks differ from the Parameters
// dialog's), the text and number they edit, and the rule. The density is refused at 0 the
// moment it is typed, unlike in the Parameters dialog.
struct ValueField {
    int field;
    int outcome;
    const char* warning;
    const char* range;
    NumberText text;
    Number number;
    const FieldRule* rule;

    bool accepts(double v) const { return rule->accepts(v); }
};

const ValueField valueFields[] = {
    {control::editedAtomicNumber, editOutcomeAtomicNumber,
     "Input a proper value!\n           (1<=Tz<=92)", "(1<=Tz<=92)",
     &SimulationParameters::tzText, &SimulationParameters::targetZ, &targetZRule},
    {control::editedAtomicWeight, editOutcomeAtomicWeight,
     "Input a proper value!\n          (1<=Tw<=260)", "(1<=Tw<=260)",
     &SimulationParameters::twText, &SimulationParameters::targetMass, &targetMassRule},
    {control::editedDensity, editOutcomeDensity,
     "Input a proper value!\n           (0<Rho<23)", "(0<Rho<23)",
     &SimulationParameters::rhoText, &SimulationParameters::densityGPerCc, &densityRule},
};

constexpr const char* nameLayoutWarning =
    "A specimen name cannot hold \"]\"\nnor begin with \";\" or \"*\".";
constexpr const char* lockedText =
    "DATA.BLK is being edited in another copy of the program.\n"
    "Finish the editing there, then try again.";
constexpr const char* shortRecordText =
    "The record of this specimen in DATA.BLK has fewer than three values.\n"
    "Correct DATA.BLK with a text editor.";
constexpr const char* longValueText =
    "A value of this specimen in DATA.BLK is longer than 9 characters.\n"
    "Correct DATA.BLK with a text editor.";
constexpr const char* noRecordText = "DATA.BLK holds no specimen.";
constexpr const char* noExtentText =
    "The record's place in DATA.BLK cannot be told: no \";\" or \"*\" stands\n"
    "within 7 characters before its name. Nothing was written.";
constexpr const char* noAppendPointText =
    "DATA.BLK has no place for a new record: its last record is incomplete\n"
    "or its heading does not end with \"*\". Nothing was written.";

// The command's working state, from the selection dialog's opening to the end of editing:
// the data of both dialogs.
struct SpecimenCommand {
    SimulationParameters* parameters = nullptr;
    SpecimenDialogState* state = nullptr;   // the owner's, kept across commands
    int dialogOutcome = editOutcomeNone;    // what the editing dialog left for its loop
    bool* skipNextPaint = nullptr;          // the main window's one-shot repaint skip
    platform::WindowHandle mainWindow = nullptr;
    char editedName[nameReadSize] = "";
    char startName[nameReadSize] = "";
    char copies[3][numberTextSize] = {};
    SpecimenFileSession file;
    // The build's, for the rewrite.
    files::OldFileRemoval removal = files::OldFileRemoval::renameOver;
    SpecimenRecord loaded;                  // the record of the start of editing
    std::optional<std::size_t> appendPoint;
    // While the editing dialog is up.
    bool ended = false;                     // no check runs once the dialog has been ended
    int programFill = 0;                    // > 0 while the program sets field texts
    bool heldFill[3] = {};                  // a text from the file outside the range, shown
                                            // until the user changes it
    // The selection dialog's client origin on the screen as "Parameters" was pressed: every
    // opening of the editing dialog is placed from it. Once the selection has ended, a window
    // manager reports it without its frame, which would move each reopening by the frame.
    platform::Point selectionOrigin;
};

void markSkipNextPaint(SpecimenCommand& c) {
    *c.skipNextPaint = true;
}

void errorBox(platform::WindowHandle owner, const char* text, const char* caption) {
    platform::messageBox(owner, text, caption, platform::mbOk | platform::mbIconError);
}

void warningBox(platform::WindowHandle owner, const char* text) {
    platform::messageBox(owner, text, "WARNING", platform::mbOk | platform::mbIconWarning);
}

// The texts are the master and the numbers are derived from them. This must follow a change to
// several texts, or the numbers would still describe the previous specimen.
void rereadNumbers(SimulationParameters& p) {
    for (const ValueField& f : valueFields) {
        p.*f.number = readNumber(p.*f.text);
    }
}

// The box for a record that cannot be used, or null for a whole one.
const char* recordProblem(const SpecimenRecord& record) {
    switch (record.shape) {
    case RecordShape::complete: return nullptr;
    case RecordShape::noRecord: return noRecordText;
    case RecordShape::shortRecord: return shortRecordText;
    case RecordShape::valueTooLong: return longValueText;
    }
    // Reached only by a shape outside the enumerators; it is treated as unusable rather than as a
    // whole record.
    return noRecordText;
}

// The first value of a record that the editing dialog would refuse, or null.
const ValueField* outOfRangeValue(const SpecimenRecord& record) {
    // Same order as valueFields, since one index walks both.
    const char* texts[] = {record.tzText, record.twText, record.rhoText};
    for (int i = 0; i < 3; ++i) {
        if (!valueFields[i].accepts(readNumber(texts[i]))) {
            return &valueFields[i];
        }
    }
    return nullptr;
}

// Why a Modify/Add would write a record that breaks the layout or keeps a value out of range,
// or null when it can be written.
const char* recordRefusal(const SimulationParameters& p, const char* name) {
    // The values are tested again although the fields were checked while typing, because a text
    // held from the file can still be out of range when OK is pressed. A ";" or "[" is looked for
    // separately, as the text is written to the file as it stands and not as the number read from
    // it.
    for (const ValueField& f : valueFields) {
        const char* text = p.*f.text;
        if (!f.accepts(readNumber(text)) || std::strpbrk(text, ";[") != nullptr) {
            return f.warning;
        }
    }
    // A "]" is refused anywhere in the name, but ";" and "*" only as its first character: "*Al" is
    // refused and "A*l" passes.
    if (std::strchr(name, ']') != nullptr || name[0] == ';' || name[0] == '*') {
        return nameLayoutWarning;
    }
    return nullptr;
}

void reportRewrite(platform::WindowHandle owner, const SpecimenRewriteResult& result) {
    const std::string text = specimenRewriteReport(result);
    if (!text.empty()) errorBox(owner, text.c_str(), "File Error");
}

// Outcome 6: the cut, the confirmation and the rewrite.
void changeRecord(SpecimenCommand& c, platform::WindowHandle selection) {
    SimulationParameters& p = *c.parameters;
    const bool deleting = c.state->editChoice == editChoiceDelete;
    const SpecimenRecord again = findSpecimenRecord(c.file.bytes(), c.editedName);
    std::optional<SpecimenExtent> cut;
    const char* noCut = nullptr;
    if (again.matched) {
        if (c.loaded.shape == RecordShape::complete && c.loaded.extentKnown) {
            cut = c.loaded.extent;
        } else {
            noCut = noExtentText;
        }
    } else if (c.appendPoint) {
        cut = SpecimenExtent{*c.appendPoint, *c.appendPoint};
    } else if (!deleting) {
        noCut = noAppendPointText;
    }

    const int answer = platform::messageBox(selection, deleting ? "Delete OK?" : "Modify/Add OK?",
                                            "Confirmation",
                                            platform::mbOkCancel | platform::mbIconWarning);
    if (answer == platform::idOk) {
        rereadNumbers(p);
        if (noCut != nullptr) {
            errorBox(selection, noCut, "File Error");
        } else if (cut) {
            const std::string record =
                formatSpecimenRecord(c.editedName, p.tzText, p.twText, p.rhoText);
            reportRewrite(selection,
                          rewriteSpecimenFile(c.file, *cut, deleting ? nullptr : &record,
                                              c.removal));
        }
    }
    c.state->editChoice = editChoiceModifyAdd;
}

void endEditing(SpecimenCommand& c, platform::DialogHandle dialog, int outcome) {
    c.dialogOutcome = outcome;
    c.ended = true;
    platform::endDialog(dialog, 0);
}

void setFieldText(SpecimenCommand& c, platform::DialogHandle dialog, int id, const char* text) {
    ++c.programFill;
    platform::setDlgItemText(dialog, id, text);
    --c.programFill;
}

void checkEditField(SpecimenCommand& c, platform::DialogHandle dialog, int id, unsigned code) {
    if (c.ended || c.parameters == nullptr) {
        return;
    }
    SimulationParameters& p = *c.parameters;
    if (id == control::editedSpecimenName) {
        char text[nameReadSize] = "";
        platform::getDlgItemText(dialog, id, text, nameReadSize);
        copyText(c.editedName, text);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const ValueField& f = valueFields[i];
        if (f.field != id) {
            continue;
        }
        // A text from the file that the range refuses stays until the user changes it, so
        // that the dialog can be opened to correct it at all.
        if (c.heldFill[i]) {
            if (code != platform::enChange || c.programFill > 0) {
                return;
            }
            c.heldFill[i] = false;
        }
        char text[fieldReadSize] = "";
        platform::getDlgItemText(dialog, id, text, fieldReadSize);
        if (f.accepts(readNumber(text))) {
            copyText(p.*f.text, text);
        } else if (c.programFill > 0) {
            c.heldFill[i] = true;
        } else {
            endEditing(c, dialog, f.outcome);
        }
        p.*f.number = readNumber(p.*f.text);
        return;
    }
}

platform::Point screenOrigin(platform::WindowHandle window) {
    platform::Point origin;
    platform::screenToClient(window, origin);
    return {-origin.x, -origin.y};
}

// The layer placed the dialog from its owner's client origin as reported now; it moves by what
// that report differs from the origin the selection had when it was shown.
void placeEditingDialog(const SpecimenCommand& c, platform::DialogHandle dialog) {
    const platform::Point reported = screenOrigin(platform::getParent(dialog));
    const int dx = c.selectionOrigin.x - reported.x;
    const int dy = c.selectionOrigin.y - reported.y;
    if (dx == 0 && dy == 0) {
        return;
    }
    platform::Rect placed;
    platform::getWindowRect(dialog, placed);
    platform::setWindowPos(dialog, nullptr, placed.left + dx, placed.top + dy, 0, 0,
                           platform::swpNoSize | platform::swpNoZOrder | platform::swpNoActivate);
}

void fillEditingDialog(SpecimenCommand& c, platform::DialogHandle dialog) {
    const SimulationParameters& p = *c.parameters;
    platform::limitText(dialog, control::editedSpecimenName, specimenNameLength);
    for (const ValueField& f : valueFields) {
        platform::limitText(dialog, f.field, numberTextSize - 1);
    }
    for (const ValueField& f : valueFields) {
        char text[numberTextSize];
        copyText(text, p.*f.text);
        setFieldText(c, dialog, f.field, text);
    }
    char name[nameReadSize];
    copyText(name, c.editedName);
    setFieldText(c, dialog, control::editedSpecimenName, name);
    platform::checkRadioButton(dialog, control::modifyAddRadio, control::deleteRadio,
                               c.state->editChoice == editChoiceDelete
                                   ? control::deleteRadio
                                   : control::modifyAddRadio);
}

bool specimenEditingProc(platform::DialogHandle dialog, const platform::Message& message);

}  // namespace

// Null means that the outcome is not a refused value, which editSpecimen uses as its test for
// leaving the dialog closed.
const char* editingWarningText(int outcome) {
    for (const ValueField& f : valueFields) {
        if (f.outcome == outcome) {
            return f.warning;
        }
    }
    return nullptr;
}

namespace {

// "OK": true when a specimen was loaded, or when data.blk is missing and the selection ends.
bool loadSpecimen(SpecimenCommand& c, platform::DialogHandle selection) {
    SimulationParameters& p = *c.parameters;
    char name[nameReadSize] = "";
    platform::getDlgItemText(selection, control::specimenNameList, name, nameReadSize);
    std::string bytes;
    if (!readSpecimenFile(specimenFileName, bytes)) {
        errorBox(selection, missingSpecimenFileText, "Error");
        return true;
    }
    const SpecimenRecord record = findSpecimenRecord(bytes, name);
    if (const char* problem = recordProblem(record)) {
        errorBox(selection, problem, "Error");
        return false;
    }
    // A hand-edited value outside the ranges would be refused at every opening of the
    // Parameters dialog; it is corrected through "Parameters" instead.
    if (const ValueField* refused = outOfRangeValue(record)) {
        std::string text = "DATA.BLK holds a value out of range for this specimen\n";
        text += refused->range;
        text += ". Correct it with \"Parameters\".";
        warningBox(selection, text.c_str());
        return false;
    }
    copyText(p.tzText, record.tzText);
    copyText(p.twText, record.twText);
    copyText(p.rhoText, record.rhoText);
    rereadNumbers(p);
    p.specimenMode = SpecimenMode::named;
    p.prevSpecimenMode = SpecimenMode::named;
    copyText(p.specimenName, name);
    return true;
}

// "Parameters": false when a box refused the editing and the selection stays open.
bool editSpecimen(SpecimenCommand& c, platform::DialogHandle selection) {
    SimulationParameters& p = *c.parameters;
    char name[nameReadSize] = "";
    platform::getDlgItemText(selection, control::specimenNameList, name, nameReadSize);
    switch (c.file.open(specimenFileName)) {
    case SpecimenFileStatus::ok: break;
    case SpecimenFileStatus::lockedElsewhere:
        errorBox(selection, lockedText, "File Error");
        return false;
    default:
        errorBox(selection, missingSpecimenFileText, "Error");
        platform::endDialog(selection, 0);
        return true;
    }
    c.loaded = findSpecimenRecord(c.file.bytes(), name);
    // An empty database can still be edited, to add its first record.
    if (c.loaded.shape != RecordShape::complete &&
        c.loaded.shape != RecordShape::noRecord) {
        errorBox(selection, recordProblem(c.loaded), "Error");
        c.file.close();
        return false;
    }
    copyText(c.editedName, name);
    if (c.loaded.shape == RecordShape::complete) {
        copyText(p.tzText, c.loaded.tzText);
        copyText(p.twText, c.loaded.twText);
        copyText(p.rhoText, c.loaded.rhoText);
        rereadNumbers(p);
    }
    copyText(c.startName, c.editedName);
    c.appendPoint = findAppendPoint(c.file.bytes());
    c.selectionOrigin = screenOrigin(selection);
    platform::endDialog(selection, 0);   // it does not come back after the editing

    // Each value from the file that the dialog refuses is warned about once; the dialog then
    // shows it until the user corrects it or leaves.
    for (const ValueField& f : valueFields) {
        if (!f.accepts(readNumber(p.*f.text))) {
            warningBox(selection, f.warning);
        }
    }

    for (;;) {
        for (int i = 0; i < 3; ++i) {
            copyText(c.copies[i], p.*valueFields[i].text);
            c.heldFill[i] = false;
        }
        c.dialogOutcome = editOutcomeNone;
        markSkipNextPaint(c);
        c.ended = false;
        const std::intptr_t result = platform::dialogBox(
            platform::getWindowInstance(c.mainWindow), resourceName::specimenEditingDialog,
            selection, specimenEditingProc, dialogInitParamOf(c));
        if (result == -1) {
            showDialogFailure();
            c.dialogOutcome = editOutcomeNone;
            break;
        }
        if (const char* warning = editingWarningText(c.dialogOutcome)) {
            warningBox(selection, warning);
            const ValueField& f = valueFields[c.dialogOutcome - editOutcomeAtomicNumber];
            copyText(p.*f.text, c.copies[c.dialogOutcome - editOutcomeAtomicNumber]);
            p.*f.number = readNumber(p.*f.text);
            continue;
        }
        if (c.dialogOutcome == editOutcomeChange && c.state->editChoice == editChoiceModifyAdd) {
            if (const char* refusal = recordRefusal(p, c.editedName)) {
                warningBox(selection, refusal);
                continue;
            }
        }
        break;
    }

    switch (c.dialogOutcome) {
    case editOutcomeModifyAdd: c.state->editChoice = editChoiceModifyAdd; break;
    case editOutcomeDelete: c.state->editChoice = editChoiceDelete; break;
    case editOutcomeChange: changeRecord(c, selection); break;
    case editOutcomeNoChange:
        for (int i = 0; i < 3; ++i) {
            copyText(p.*valueFields[i].text, c.copies[i]);
        }
        copyText(c.editedName, c.startName);
        rereadNumbers(p);
        c.state->editChoice = editChoiceModifyAdd;
        break;
    default: break;
    }

    c.file.close();
    c.dialogOutcome = editOutcomeNone;
    *c.skipNextPaint = false;
    p.specimenMode = SpecimenMode::named;
    p.prevSpecimenMode = SpecimenMode::named;
    copyText(p.specimenName, c.editedName);
    return true;
}

// After a box that leaves the selection open the focus goes back to the name field: the press
// on the button took it, and what the user typed next would be lost on the button.
void focusNameField(platform::DialogHandle selection) {
    platform::setFocus(platform::getDlgItem(selection, control::specimenNameList));
}

bool specimenSelectionProc(platform::DialogHandle dialog, const platform::Message& message) {
    SpecimenCommand* command = dialogDataOf<SpecimenCommand>(dialog);
    if (command == nullptr) {
        return false;
    }
    SpecimenCommand& c = *command;
    switch (message.id) {
    case platform::msgInitDialog: {
        std::string bytes;
        if (!readSpecimenFile(specimenFileName, bytes)) {
            errorBox(dialog, missingSpecimenFileText, "Error");
            platform::endDialog(dialog, 0);
            return true;
        }
        platform::limitText(dialog, control::specimenNameList, specimenNameLength);
        const std::vector<std::string> names = readSpecimenNames(bytes);
        for (const std::string& name : names) {
            platform::comboAddString(dialog, control::specimenNameList, name.c_str());
        }
        if (!names.empty()) {
            platform::setDlgItemText(dialog, control::specimenNameList, names.front().c_str());
        }
        return true;
    }
    case platform::msgCommand: {
        const int id = static_cast<int>(platform::loWord(message.wParam));
        if (platform::hiWord(message.wParam) != platform::bnClicked) {
            return true;   // list and field notifications do nothing
        }
        if (id == control::specimenLoadButton) {
            if (loadSpecimen(c, dialog)) {
                platform::endDialog(dialog, 1);
            } else {
                focusNameField(dialog);
            }
        } else if (id == control::specimenEditButton) {
            if (!editSpecimen(c, dialog)) {
                focusNameField(dialog);
            }
        }
        return true;   // Escape (idCancel) does nothing
    }
    case platform::msgClose:
        *c.skipNextPaint = false;
        platform::endDialog(dialog, 0);
        return true;
    default:
        return false;
    }
}

bool specimenEditingProc(platform::DialogHandle dialog, const platform::Message& message) {
    SpecimenCommand* command = dialogDataOf<SpecimenCommand>(dialog);
    if (command == nullptr) {
        return false;
    }
    SpecimenCommand& c = *command;
    switch (message.id) {
    case platform::msgInitDialog:
        placeEditingDialog(c, dialog);
        fillEditingDialog(c, dialog);
        return true;
    case platform::msgCommand: {
        const int id = static_cast<int>(platform::loWord(message.wParam));
        const unsigned code = platform::hiWord(message.wParam);
        if (c.ended) {
            return true;
        }
        switch (id) {
        case control::modifyAddRadio:
            platform::checkRadioButton(dialog, control::modifyAddRadio, control::deleteRadio, id);
            c.dialogOutcome = editOutcomeModifyAdd;
            c.state->editChoice = editChoiceModifyAdd;
            return true;
        case control::deleteRadio:
            platform::checkRadioButton(dialog, control::modifyAddRadio, control::deleteRadio, id);
            c.dialogOutcome = editOutcomeDelete;
            c.state->editChoice = editChoiceDelete;
            return true;
        case platform::idOk:
            if (platform::isDlgButtonChecked(dialog, control::modifyAddRadio)) {
                c.state->editChoice = editChoiceModifyAdd;
            } else if (platform::isDlgButtonChecked(dialog, control::deleteRadio)) {
                c.state->editChoice = editChoiceDelete;
            }
            endEditing(c, dialog, editOutcomeChange);
            return true;
        case platform::idCancel:
            endEditing(c, dialog, editOutcomeNoChange);
            return true;
        default:
            if (code == platform::enChange || code == platform::enSetFocus ||
                code == platform::enKillFocus) {
                checkEditField(c, dialog, id, code);
            }
            return true;
        }
    }
    case platform::msgClose:
        if (!c.ended) {
            *c.skipNextPaint = false;
            c.ended = true;
            platform::endDialog(dialog, 0);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

void showSpecimenDialog(platform::WindowHandle mainWindow, SimulationParameters& parameters,
                        SpecimenDialogState& state, bool& skipNextPaint,
                        files::OldFileRemoval removal) {
    SpecimenCommand c;
    c.parameters = &parameters;
    c.state = &state;
    c.removal = removal;
    c.skipNextPaint = &skipNextPaint;
    c.mainWindow = mainWindow;
    markSkipNextPaint(c);
    const std::intptr_t result = platform::dialogBox(
        platform::getWindowInstance(mainWindow), resourceName::specimenSelectionDialog,
        mainWindow, specimenSelectionProc, dialogInitParamOf(c));
    if (result == -1) {
        showDialogFailure();
    }
    c.file.close();   // every way out of the command leaves data.blk closed
    skipNextPaint = false;
}

}  // namespace zephos
