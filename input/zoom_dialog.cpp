// The zooming-factor dialog: its field check, OK, Cancel and the close box, and the owner's
// cycle of warning, putting the text back and reopening.
#include "input/zoom_dialog.h"

#include "engine/parameter_fields.h"
#include "engine/text_buffer.h"
#include "engine/text_reading.h"
#include "input/dialog_failure.h"

namespace zephos {

namespace {

// While typing, the field lets every factor from 0 pass: the lower limit is for the end.
constexpr FieldRule typingRule = zoomRule.withMin(0, true);

struct DialogContext {
    SimulationParameters* parameters = nullptr;
    bool* skipNextPaint = nullptr;
    bool ended = false;   // no check runs once the dialog has been ended
};

DialogContext context;

void endDialog(platform::DialogHandle dialog, ZoomOutcome outcome) {
    zoomDialogState().outcome = outcome;
    context.ended = true;
    platform::endDialog(dialog, outcome == ZoomOutcome::ok ? 1 : 0);
}

void checkZoomField(platform::DialogHandle dialog) {
    if (context.ended || context.parameters == nullptr) {
        return;
    }
    SimulationParameters& p = *context.parameters;
    char text[zoomTextSize] = "";
    platform::getDlgItemText(dialog, zoomField, text, zoomTextSize);
    if (typingRule.accepts(readNumber(text))) {
        copyText(p.zoomText, text);
    } else {
        endDialog(dialog, ZoomOutcome::refused);
    }
    zoomDialogState().zoomPercent = readNumber(p.zoomText);
}

}  // namespace

ZoomDialogState& zoomDialogState() {
    static ZoomDialogState state;
    return state;
}

bool zoomDialogProc(platform::DialogHandle dialog, const platform::Message& message) {
    switch (message.id) {
    case platform::msgInitDialog:
        platform::limitText(dialog, zoomField, zoomTextLength);
        {
            char text[zoomTextSize];
            copyText(text, context.parameters->zoomText);
            platform::setDlgItemText(dialog, zoomField, text);
        }
        return true;
    case platform::msgCommand: {
        if (context.ended) {
            return true;
        }
        const int id = static_cast<int>(platform::loWord(message.wParam));
        const unsigned code = platform::hiWord(message.wParam);
        if (id == zoomField && (code == platform::enChange || code == platform::enSetFocus ||
                                code == platform::enKillFocus)) {
            checkZoomField(dialog);
        } else if (id == platform::idOk) {
            endDialog(dialog, ZoomOutcome::ok);
        } else if (id == platform::idCancel) {
            ZoomDialogState& state = zoomDialogState();
            copyText(context.parameters->zoomText, state.zoomTextCopy);
            state.zoomPercent = readNumber(state.zoomTextCopy);
            endDialog(dialog, ZoomOutcome::none);
        }
        return true;
    }
    case platform::msgClose:
        if (!context.ended) {
            *context.skipNextPaint = false;
            endDialog(dialog, ZoomOutcome::none);
        }
        return true;
    default:
        return false;
    }
}

void showZoomDialog(platform::WindowHandle mainWindow, SimulationParameters& p,
                    bool& skipNextPaint, ConstantForm form) {
    ZoomDialogState& state = zoomDialogState();
    context = DialogContext{};
    context.parameters = &p;
    context.skipNextPaint = &skipNextPaint;
    for (;;) {
        copyText(state.zoomTextCopy, p.zoomText);
        state.outcome = ZoomOutcome::none;
        skipNextPaint = true;
        context.ended = false;
        const std::intptr_t result =
            platform::dialogBox(platform::getWindowInstance(mainWindow),
                                resourceName::zoomingFactorDialog, mainWindow, zoomDialogProc, 0);
        if (result == -1) {
            // Nothing was typed: the factor in force stays, rather than a percentage that
            // may never have been read.
            showDialogFailure();
            break;
        }
        // The close box keeps the field's last value like OK does, so both meet the lower
        // limit here: the plot scale divides by the factor, which must never be below 0.5.
        if (state.outcome == ZoomOutcome::refused || !zoomRule.accepts(state.zoomPercent)) {
            platform::messageBox(mainWindow, zoomWarningText, "WARNING",
                                 platform::mbOk | platform::mbIconWarning);
            copyText(p.zoomText, state.zoomTextCopy);
            continue;
        }
        p.trajectoryZoom = hundredthOf(state.zoomPercent, form);
        break;
    }
    p.specimenMode = p.prevSpecimenMode;
    state.outcome = ZoomOutcome::none;
    skipNextPaint = false;
    context = DialogContext{};
}

}  // namespace zephos
