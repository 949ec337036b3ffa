// The Parameters dialog: its owner cycle (snapshot, open, warn, restore, reopen), the field
// checks run on every change and focus change, the name rule, and the element lookup that
// fills the weight and density of a whole atomic number.
#include "input/parameters_dialog.h"

#include "engine/parameter_fields.h"
#include "engine/text_buffer.h"
#include "engine/text_reading.h"
#include "input/dialog_data.h"
#include "input/dialog_failure.h"
#include "input/element_data.h"

#include <cstdio>
#include <cstring>

namespace zephos {

namespace {

constexpr int fieldReadSize = 20;   // a field's text is read up to 19 characters
constexpr int numberFieldLimit = numberTextLength;
constexpr int nameFieldLimit = nameTextSize - 1;

using NumberText = char (SimulationParameters::*)[numberTextSize];
using NameText = char (SimulationParameters::*)[nameTextSize];

// The warning of each refusal, and the text it puts back.
struct OutcomeRow {
    ParametersOutcome outcome;
    int field;
    const char* warning;
    NumberText numberText;   // null for the two names
    NameText nameText;
};

constexpr OutcomeRow outcomeRows[] = {
    {ParametersOutcome::ionNameChanged, ionNameField,
     "Please use Ion Source Selection Dialog\nfor getting an ion source name.", nullptr,
     &SimulationParameters::ionName},
    {ParametersOutcome::specimenNameChanged, specimenNameField,
     "Please use Specimen Selection Dialog\nfor getting a specimen name.", nullptr,
     &SimulationParameters::specimenName},
    {ParametersOutcome::beamVoltageRefused, beamVoltageField,
     "Input a proper value!\n          (1<=Eo<=100)", &SimulationParameters::eoText, nullptr},
    {ParametersOutcome::ionCountRefused, ionCountField,
     "Input a proper value!\n    (N=1,2,3,..,10000)", &SimulationParameters::nText, nullptr},
    {ParametersOutcome::atomicNumberRefused, atomicNumberField,
     "Input a proper value!\n           (1<=Tz<=92)", &SimulationParameters::tzText, nullptr},
    {ParametersOutcome::atomicWeightRefused, atomicWeightField,
     "Input a proper value!\n           (1<=Tw<=260)", &SimulationParameters::twText, nullptr},
    {ParametersOutcome::densityRefused, densityField,
     "Input a proper value!\n            (0<Rho<23)", &SimulationParameters::rhoText, nullptr},
    {ParametersOutcome::tiltRefused, tiltField,
     "Input a proper value!\n          (0<=Tilt<90)", &SimulationParameters::tiltText, nullptr},
    // The element lookup could not read the atomic number's record; the lookup itself has
    // shown the warning that names the file and the atomic number.
    {ParametersOutcome::recordUnreadable, atomicNumberField, nullptr,
     &SimulationParameters::tzText, nullptr},
};

constexpr const char* zeroDensityWarning = "Input a proper value!\n           (0<Rho<23)";

// The command's working state, from the first opening to the last: the copies the dialog
// edits, handed to each opening as its data and written back to the owner when the cycle ends.
struct ParametersCycle {
    platform::WindowHandle mainWindow = nullptr;
    bool* skipNextPaint = nullptr;   // the main window's
    IntegerWidth integerWidth = IntegerWidth::bits32;
    SimulationParameters p;          // the parameters as the dialog edits them
    SimulationParameters snapshot;   // the accepted texts
    ParametersOutcome outcome = ParametersOutcome::none;
    double openingZ = 0;
    double openingMass = 0;
    double openingDensity = 0;
    int focusField = 0;          // the field refused last: it gets the focus on reopening
    // Each opening.
    bool ended = false;          // no check runs once the dialog has been ended
    int programFill = 0;         // > 0 while the program itself sets field texts
    bool refusedProgramText = false;
    bool inLookup = false;       // the element lookup is filling the weight and density
    bool refusedLookup = false;  // the dialog ended on a value the lookup brought
    bool opening = false;        // the fields are being filled as the dialog opens
    bool refusedAtOpening = false;   // the refusal came before the user could do anything
    char refusedText[32] = "";   // the text the dialog ended on
};

void takeSnapshot(ParametersCycle& c) {
    SimulationParameters& snapshot = c.snapshot;
    const SimulationParameters& p = c.p;
    copyText(snapshot.ionName, p.ionName);
    copyText(snapshot.specimenName, p.specimenName);
    copyText(snapshot.eoText, p.eoText);
    copyText(snapshot.nText, p.nText);
    copyText(snapshot.tzText, p.tzText);
    copyText(snapshot.twText, p.twText);
    copyText(snapshot.rhoText, p.rhoText);
    copyText(snapshot.tiltText, p.tiltText);
}

const OutcomeRow* outcomeRow(ParametersOutcome outcome) {
    for (const OutcomeRow& row : outcomeRows) {
        if (row.outcome == outcome) {
            return &row;
        }
    }
    return nullptr;
}

void endWithOutcome(ParametersCycle& c, platform::DialogHandle dialog, ParametersOutcome outcome,
                    const char* refusedText) {
    c.outcome = outcome;
    c.refusedProgramText = c.programFill > 0;
    c.refusedLookup = c.inLookup;
    c.refusedAtOpening = c.opening;
    copyText(c.refusedText, refusedText);
    c.ended = true;
    platform::endDialog(dialog, 0);
}

void setFieldText(ParametersCycle& c, platform::DialogHandle dialog, int id, const char* text) {
    ++c.programFill;
    platform::setDlgItemText(dialog, id, text);
    --c.programFill;
}

void applyNameRule(ParametersCycle& c, platform::DialogHandle dialog, double value,
                   double openingValue) {
    if (value == openingValue) {
        return;
    }
    copyText(c.p.specimenName, unknownSpecimenName);
    copyText(c.snapshot.specimenName, unknownSpecimenName);
    setFieldText(c, dialog, specimenNameField, unknownSpecimenName);
}

// The number a numeric field's text stands for, read again from the text.
void rereadNumber(SimulationParameters& p, int field) {
    switch (field) {
    case beamVoltageField: p.beamVoltageKv = readFieldNumber(beamVoltageRule, p.eoText); break;
    case ionCountField:
        p.ionCount = static_cast<int>(readFieldNumber(ionCountRule, p.nText));
        break;
    case atomicNumberField: p.targetZ = readFieldNumber(targetZRule, p.tzText); break;
    case atomicWeightField: p.targetMass = readFieldNumber(targetMassRule, p.twText); break;
    case densityField: p.densityGPerCc = readFieldNumber(densityRule, p.rhoText); break;
    case tiltField: p.tiltDeg = readFieldNumber(tiltRule, p.tiltText); break;
    default: break;
    }
}

// The density passes at its excluded lower limit while it is edited; 0 is refused only at OK.
constexpr FieldRule densityWhileTyping = densityRule.withMin(densityRule.min, true);

// Gives a looked-up value to its field, whose check then runs on the text. The range is
// checked on the number first: a long out-of-range number cut to the field's characters
// could otherwise read as an acceptable one.
void fillLookedUpField(ParametersCycle& c, platform::DialogHandle dialog, int id, bool inRange,
                       const char* text) {
    if (c.ended) {
        return;
    }
    if (!inRange) {
        ++c.programFill;
        endWithOutcome(c, dialog,
                       id == atomicWeightField ? ParametersOutcome::atomicWeightRefused
                                               : ParametersOutcome::densityRefused,
                       text);
        --c.programFill;
        return;
    }
    setFieldText(c, dialog, id, text);
}

// A record that cannot be read has been warned about by the lookup; the dialog ends
// without a second warning and the atomic number, weight and density go back together, so
// the fields never show another element's weight or density beside this atomic number.
bool endOnUnreadableRecord(ParametersCycle& c, platform::DialogHandle dialog,
                           RecordLookup outcome) {
    if (outcome != RecordLookup::NotFound) {
        return false;
    }
    c.inLookup = true;
    endWithOutcome(c, dialog, ParametersOutcome::recordUnreadable, c.p.tzText);
    c.inLookup = false;
    return true;
}

void lookUpElement(ParametersCycle& c, platform::DialogHandle dialog) {
    SimulationParameters& p = c.p;
    char text[32];
    RecordLookup outcome = RecordLookup::Found;
    p.targetMass = lookupAtomicWeight(c.mainWindow, p.targetZ, p, &outcome);
    if (endOnUnreadableRecord(c, dialog, outcome)) {
        return;
    }
    formatLookedUpNumber(text, sizeof text, p.targetMass);
    copyText(p.twText, text);
    p.densityGPerCc = lookupDensity(c.mainWindow, p.targetZ, p, &outcome);
    if (endOnUnreadableRecord(c, dialog, outcome)) {
        return;
    }
    formatLookedUpNumber(text, sizeof text, p.densityGPerCc);
    copyText(p.rhoText, text);
    c.inLookup = true;
    fillLookedUpField(c, dialog, atomicWeightField, targetMassRule.accepts(p.targetMass),
                      p.twText);
    fillLookedUpField(c, dialog, densityField, densityWhileTyping.accepts(p.densityGPerCc),
                      p.rhoText);
    c.inLookup = false;
}

// Runs the check of one field on its current text.
void checkField(ParametersCycle& c, platform::DialogHandle dialog, int id) {
    if (c.ended) {
        return;
    }
    SimulationParameters& p = c.p;
    char text[fieldReadSize] = "";
    platform::getDlgItemText(dialog, id, text, fieldReadSize);
    const double v = readNumber(text);

    switch (id) {
    case ionNameField:
        if (std::strcmp(text, c.snapshot.ionName) != 0) {
            endWithOutcome(c, dialog, ParametersOutcome::ionNameChanged, text);
        }
        return;
    case specimenNameField:
        if (std::strcmp(text, c.snapshot.specimenName) != 0) {
            endWithOutcome(c, dialog, ParametersOutcome::specimenNameChanged, text);
        }
        return;
    case beamVoltageField:
        if (!acceptsText(beamVoltageRule, text)) {
            endWithOutcome(c, dialog, ParametersOutcome::beamVoltageRefused, text);
            return;
        }
        copyText(p.eoText, text);
        rereadNumber(p, id);
        return;
    case ionCountField:
        // The number of ions is read into the build's int, the one field whose text can
        // pass 32767 (nine characters).
        if (!acceptsText(ionCountRule, text, c.integerWidth)) {
            endWithOutcome(c, dialog, ParametersOutcome::ionCountRefused, text);
            return;
        }
        copyText(p.nText, text);
        rereadNumber(p, id);
        return;
    case atomicNumberField:
        if (!acceptsText(targetZRule, text)) {
            endWithOutcome(c, dialog, ParametersOutcome::atomicNumberRefused, text);
            return;
        }
        copyText(p.tzText, text);
        rereadNumber(p, id);
        applyNameRule(c, dialog, p.targetZ, c.openingZ);
        if (static_cast<double>(readInteger(text)) == v && p.specimenMode == SpecimenMode::numbers) {
            lookUpElement(c, dialog);
        }
        return;
    case atomicWeightField:
        if (!acceptsText(targetMassRule, text)) {
            endWithOutcome(c, dialog, ParametersOutcome::atomicWeightRefused, text);
            return;
        }
        copyText(p.twText, text);
        rereadNumber(p, id);
        applyNameRule(c, dialog, p.targetMass, c.openingMass);
        return;
    case densityField:
        if (!acceptsText(densityWhileTyping, text)) {
            endWithOutcome(c, dialog, ParametersOutcome::densityRefused, text);
            return;
        }
        copyText(p.rhoText, text);
        rereadNumber(p, id);
        applyNameRule(c, dialog, p.densityGPerCc, c.openingDensity);
        return;
    case tiltField:
        if (!acceptsText(tiltRule, text)) {
            endWithOutcome(c, dialog, ParametersOutcome::tiltRefused, text);
            return;
        }
        copyText(p.tiltText, text);
        rereadNumber(p, id);
        return;
    default:
        return;
    }
}

void fillFields(ParametersCycle& c, platform::DialogHandle dialog) {
    const SimulationParameters& p = c.p;
    for (int id : {ionNameField, specimenNameField}) {
        platform::limitText(dialog, id, nameFieldLimit);
    }
    for (int id : {beamVoltageField, ionCountField, atomicNumberField, atomicWeightField,
                   densityField, tiltField}) {
        platform::limitText(dialog, id, numberFieldLimit);
    }
    // The order matters: filling the atomic number may replace the weight and density
    // texts before their own fields are filled.
    const struct {
        int id;
        const char* text;
    } fills[] = {
        {ionNameField, p.ionName},       {beamVoltageField, p.eoText},
        {ionCountField, p.nText},        {specimenNameField, p.specimenName},
        {atomicNumberField, p.tzText},   {atomicWeightField, p.twText},
        {densityField, p.rhoText},       {tiltField, p.tiltText},
    };
    for (const auto& fill : fills) {
        if (c.ended) {
            return;
        }
        char text[nameTextSize];
        copyText(text, fill.text);   // the fill may change the parameter it came from
        setFieldText(c, dialog, fill.id, text);
    }
}

// Puts a refused field's text back, and its number with it; a text that the program itself
// put in and that was refused (an out-of-range value from a file) goes back to the built-in
// default instead, so that reopening cannot refuse it again.
void restoreField(ParametersCycle& c, const OutcomeRow& row, bool builtInDefault) {
    const SimulationParameters defaults;
    const SimulationParameters& source = builtInDefault ? defaults : c.snapshot;
    SimulationParameters& p = c.p;
    if (row.numberText != nullptr) {
        copyText(p.*row.numberText, source.*row.numberText);
        if (builtInDefault) {
            copyText(c.snapshot.*row.numberText, defaults.*row.numberText);
        }
        rereadNumber(p, row.field);
    } else {
        copyText(p.*row.nameText, source.*row.nameText);
    }
}

// After a refusal: the refused field back, or, when the element lookup brought the refused
// value, the atomic number it was looked up for with the weight and density, all three to
// the built-in specimen, since the same atomic number would bring the same value again.
void restoreAfterRefusal(ParametersCycle& c, const OutcomeRow& row) {
    if (!c.refusedLookup) {
        restoreField(c, row, c.refusedProgramText);
        return;
    }
    for (ParametersOutcome outcome :
         {ParametersOutcome::atomicNumberRefused, ParametersOutcome::atomicWeightRefused,
          ParametersOutcome::densityRefused}) {
        restoreField(c, *outcomeRow(outcome), true);
    }
}

// At OK: a number field whose text is more than a number ("2,5", "1,000", "50 kV") passed
// every keystroke, read as its leading number, but the status line would print the text the
// run did not use. The first such field gets its warning and the dialog comes back. A field
// of blanks only is left to its range check (and the density's at OK).
bool refuseNumbersNotWhole(ParametersCycle& c, platform::DialogHandle dialog) {
    const struct {
        int field;
        ParametersOutcome outcome;
    } numberFields[] = {
        {beamVoltageField, ParametersOutcome::beamVoltageRefused},
        {ionCountField, ParametersOutcome::ionCountRefused},
        {atomicNumberField, ParametersOutcome::atomicNumberRefused},
        {atomicWeightField, ParametersOutcome::atomicWeightRefused},
        {densityField, ParametersOutcome::densityRefused},
        {tiltField, ParametersOutcome::tiltRefused},
    };
    for (const auto& f : numberFields) {
        char text[fieldReadSize] = "";
        platform::getDlgItemText(dialog, f.field, text, fieldReadSize);
        const bool blank = text[std::strspn(text, " \t")] == '\0';
        if (!blank && !isWholeNumberText(text)) {
            endWithOutcome(c, dialog, f.outcome, text);
            return true;
        }
    }
    return false;
}

bool parametersDialogProc(platform::DialogHandle dialog, const platform::Message& message) {
    ParametersCycle* cycle = dialogDataOf<ParametersCycle>(dialog);
    if (cycle == nullptr) {
        return false;
    }
    ParametersCycle& c = *cycle;
    switch (message.id) {
    case platform::msgInitDialog:
        c.opening = true;
        fillFields(c, dialog);
        c.opening = false;
        if (c.focusField != 0 && !c.ended) {
            // Reopened after a warning: the user goes on in the field that was refused.
            platform::setFocus(platform::getDlgItem(dialog, c.focusField));
            platform::selectDlgItemText(dialog, c.focusField);
            return false;
        }
        return true;
    case platform::msgCommand: {
        const int id = static_cast<int>(platform::loWord(message.wParam));
        const unsigned code = platform::hiWord(message.wParam);
        if (id == platform::idOk) {
            if (!c.ended && !refuseNumbersNotWhole(c, dialog)) {
                takeSnapshot(c);
                c.outcome = ParametersOutcome::ok;
                c.ended = true;
                platform::endDialog(dialog, 1);
            }
            return true;
        }
        if (code == platform::enChange || code == platform::enSetFocus ||
            code == platform::enKillFocus) {
            checkField(c, dialog, id);
        }
        return true;
    }
    case platform::msgClose:
        if (!c.ended) {
            c.outcome = ParametersOutcome::closed;
            *c.skipNextPaint = false;
            c.p.specimenMode = SpecimenMode::numbers;
            c.ended = true;
            platform::endDialog(dialog, 0);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

const char* parametersWarningText(ParametersOutcome outcome) {
    const OutcomeRow* row = outcomeRow(outcome);
    return row != nullptr ? row->warning : nullptr;
}

void formatLookedUpNumber(char* buffer, int size, double value) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "%.8g", value);
}

bool showParametersDialog(platform::WindowHandle mainWindow, SimulationParameters& parameters,
                          SimulationParameters& snapshot, const BuildArithmetic& arithmetic,
                          ParametersDialogState& state, bool& skipNextPaint) {
    ParametersCycle c;
    c.mainWindow = mainWindow;
    c.skipNextPaint = &skipNextPaint;
    c.integerWidth = arithmetic.integerWidth;
    c.p = parameters;
    c.snapshot = snapshot;
    SimulationParameters& p = c.p;
    c.openingZ = p.targetZ;
    c.openingMass = p.targetMass;
    c.openingDensity = p.densityGPerCc;

    if (!state.firstParametersOpenDone) {
        p.specimenMode = SpecimenMode::named;   // the built-in "Silicon" counts as a named specimen
    }
    state.firstParametersOpenDone = true;
    if (p.specimenMode == SpecimenMode::numbers) {
        copyText(p.specimenName, unknownSpecimenName);
    }

    bool refused = false;
    // The refusal put back last, when the program had filled the refused text: the same one
    // again as the dialog reopens means the put-back value brings it back every time.
    ParametersOutcome putBackOutcome = ParametersOutcome::none;
    char putBackText[sizeof c.refusedText] = "";
    for (;;) {
        takeSnapshot(c);
        c.outcome = ParametersOutcome::none;
        skipNextPaint = true;
        c.ended = false;
        c.refusedProgramText = false;
        c.refusedLookup = false;
        const std::intptr_t result = platform::dialogBox(
            platform::getWindowInstance(mainWindow), resourceName::parametersDialog, mainWindow,
            parametersDialogProc, dialogInitParamOf(c));
        if (result == -1) {
            showDialogFailure();
            c.outcome = ParametersOutcome::none;
        }
        const OutcomeRow* row = outcomeRow(c.outcome);
        if (row == nullptr) {
            break;
        }
        if (row->warning != nullptr) {
            platform::messageBox(mainWindow, row->warning, "WARNING",
                                 platform::mbOk | platform::mbIconWarning);
        }
        if (c.refusedProgramText && c.refusedAtOpening && c.outcome == putBackOutcome &&
            std::strcmp(c.refusedText, putBackText) == 0) {
            // The very value put back is refused again before the user could act: give up
            // this command rather than warn forever. Any other refusal goes back to the
            // dialog.
            restoreAfterRefusal(c, *row);
            refused = true;
            c.outcome = ParametersOutcome::none;
            break;
        }
        putBackOutcome = c.refusedProgramText ? c.outcome : ParametersOutcome::none;
        copyText(putBackText, c.refusedProgramText ? c.refusedText : "");
        restoreAfterRefusal(c, *row);
        c.focusField = row->field;
    }

    if (c.outcome == ParametersOutcome::ok && p.densityGPerCc == densityRule.min) {
        platform::messageBox(mainWindow, zeroDensityWarning, "WARNING",
                             platform::mbOk | platform::mbIconWarning);
        refused = true;
    }
    if (c.outcome == ParametersOutcome::closed) {
        refused = true;
    }
    if (p.targetZ != c.openingZ || p.targetMass != c.openingMass ||
        p.densityGPerCc != c.openingDensity) {
        p.specimenMode = SpecimenMode::numbers;
    }
    skipNextPaint = false;
    // Every way out keeps what the cycle left: the close box keeps the typed values too.
    parameters = c.p;
    snapshot = c.snapshot;
    return !refused;
}

}  // namespace zephos
