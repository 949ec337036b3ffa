// The zooming-factor dialog: its field check, OK, Cancel and the close box, and the owner's
// cycle of warning, putting the text back and reopening.
#include "input/zoom_dialog.h"

#include "engine/parameter_fields.h"
#include "engine/text_buffer.h"
#include "engine/text_reading.h"
#include "input/dialog_data.h"
#include "input/dialog_failure.h"

namespace zephos {

namespace {

// While typing, the field lets every factor from 0 pass: the lower limit is for the end.
constexpr FieldRule typingRule = zoomRule.withMin(0, true);

// What the dialog procedure leaves for its owner.
enum class ZoomOutcome {
    none,      // Cancel, Escape or the close box
    refused,   // the field held a text above 200 (or below 0): the dialog ended at once
    ok,
};

// The command's working state, handed to each opening of the dialog.
struct ZoomCycle {
    SimulationParameters* parameters = nullptr;
    bool* skipNextPaint = nullptr;        // the main window's
    ZoomOutcome outcome = ZoomOutcome::none;
    double zoomPercent = 0;               // the numeric reading of zoomText at the last check
    char zoomTextCopy[zoomTextSize] = ""; // zoomText as it was when the dialog was last opened
    bool ended = false;                   // no check runs once the dialog has been ended
};

void endDialog(ZoomCycle& c, platform::DialogHandle dialog, ZoomOutcome outcome) {
    c.outcome = outcome;
    c.ended = true;
    platform::endDialog(dialog, outcome == ZoomOutcome::ok ? 1 : 0);
}

void checkZoomField(ZoomCycle& c, platform::DialogHandle dialog) {
    if (c.ended) {
        return;
    }
    SimulationParameters& p = *c.parameters;
    char text[zoomTextSize] = "";
    platform::getDlgItemText(dialog, zoomField, text, zoomTextSize);
    if (typingRule.accepts(readNumber(text))) {
        copyText(p.zoomText, text);
    } else {
        endDialog(c, dialog, ZoomOutcome::refused);
    }
    c.zoomPercent = readNumber(p.zoomText);
}

bool zoomDialogProc(platform::DialogHandle dialog, const platform::Message& message) {
    ZoomCycle* cycle = dialogDataOf<ZoomCycle>(dialog);
    if (cycle == nullptr) {
        return false;
    }
    ZoomCycle& c = *cycle;
    switch (message.id) {
    case platform::msgInitDialog:
        platform::limitText(dialog, zoomField, zoomTextLength);
        {
            char text[zoomTextSize];
            copyText(text, c.parameters->zoomText);
            platform::setDlgItemText(dialog, zoomField, text);
        }
        return true;
    case platform::msgCommand: {
        if (c.ended) {
            return true;
        }
        const int id = static_cast<int>(platform::loWord(message.wParam));
        const unsigned code = platform::hiWord(message.wParam);
        if (id == zoomField && (code == platform::enChange || code == platform::enSetFocus ||
                                code == platform::enKillFocus)) {
            checkZoomField(c, dialog);
        } else if (id == platform::idOk) {
            endDialog(c, dialog, ZoomOutcome::ok);
        } else if (id == platform::idCancel) {
            copyText(c.parameters->zoomText, c.zoomTextCopy);
            c.zoomPercent = readNumber(c.zoomTextCopy);
            endDialog(c, dialog, ZoomOutcome::none);
        }
        return true;
    }
    case platform::msgClose:
        if (!c.ended) {
            *c.skipNextPaint = false;
            endDialog(c, dialog, ZoomOutcome::none);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

void showZoomDialog(platform::WindowHandle mainWindow, SimulationParameters& p,
                    bool& skipNextPaint, ConstantForm form) {
    ZoomCycle c;
    c.parameters = &p;
    c.skipNextPaint = &skipNextPaint;
    for (;;) {
        copyText(c.zoomTextCopy, p.zoomText);
        c.outcome = ZoomOutcome::none;
        skipNextPaint = true;
        c.ended = false;
        const std::intptr_t result =
            platform::dialogBox(platform::getWindowInstance(mainWindow),
                                resourceName::zoomingFactorDialog, mainWindow, zoomDialogProc,
                                dialogInitParamOf(c));
        if (result == -1) {
            // Nothing was typed: the factor in force stays, rather than a percentage that
            // may never have been read.
            showDialogFailure();
            break;
        }
        // The close box keeps the field's last value like OK does, so both meet the lower
        // limit here: the plot scale divides by the factor, which must never be below 0.5.
        if (c.outcome == ZoomOutcome::refused || !zoomRule.accepts(c.zoomPercent)) {
            platform::messageBox(mainWindow, zoomWarningText, "WARNING",
                                 platform::mbOk | platform::mbIconWarning);
            copyText(p.zoomText, c.zoomTextCopy);
            continue;
        }
        p.trajectoryZoom = hundredthOf(c.zoomPercent, form);
        break;
    }
    p.specimenMode = p.prevSpecimenMode;
    skipNextPaint = false;
}

}  // namespace zephos
