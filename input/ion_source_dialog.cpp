// The periodic-table dialog's procedure and its owner: the choice, the close box, and the
// name and weight lookups that follow in every case.
#include "input/ion_source_dialog.h"

#include "engine/parameter_fields.h"
#include "engine/text_buffer.h"
#include "input/dialog_data.h"
#include "input/dialog_failure.h"
#include "input/element_data.h"
#include "resources/resource_ids.h"

namespace zephos {

namespace {

// What the dialog works on while it is up.
struct IonSourceChoice {
    bool* skipNextPaint = nullptr;   // the main window's
    double chosenZ = 0;              // the button's element
    bool closed = false;             // the close box: no choice
    bool ended = false;
};

bool ionSourceDialogProc(platform::DialogHandle dialog, const platform::Message& message) {
    IonSourceChoice* choice = dialogDataOf<IonSourceChoice>(dialog);
    if (choice == nullptr) {
        return false;
    }
    switch (message.id) {
    case platform::msgInitDialog:
        return true;   // the layer gives the focus to the first tab stop, hydrogen
    case platform::msgCommand: {
        const int id = static_cast<int>(platform::loWord(message.wParam));
        // Any other command, Escape's included, does nothing.
        if (!choice->ended && isElementButton(id)) {
            choice->chosenZ = atomicNumberOfButton(id);
            choice->ended = true;
            platform::endDialog(dialog, 1);
        }
        return true;
    }
    case platform::msgClose:
        if (!choice->ended) {
            *choice->skipNextPaint = false;
            choice->closed = true;
            choice->ended = true;
            platform::endDialog(dialog, 0);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

void showIonSourceDialog(platform::WindowHandle mainWindow, SimulationParameters& p,
                         bool& skipNextPaint) {
    const double previousZ = p.ionZ;
    const double previousMass = p.ionMass;
    char previousName[nameTextSize];
    copyText(previousName, p.ionName);

    skipNextPaint = true;
    IonSourceChoice choice;
    choice.skipNextPaint = &skipNextPaint;
    choice.chosenZ = p.ionZ;
    const std::intptr_t result = platform::dialogBox(
        platform::getWindowInstance(mainWindow), resourceName::ionSourceDialog, mainWindow,
        ionSourceDialogProc, dialogInitParamOf(choice));
    if (result == -1) {
        showDialogFailure();
    }
    if (!choice.closed) {
        p.ionZ = choice.chosenZ;
    }

    // Both lookups run in every case, so that each missing file is warned about in turn.
    RecordLookup nameLookup = RecordLookup::NotFound;
    RecordLookup weightLookup = RecordLookup::NotFound;
    lookupIonName(mainWindow, p.ionZ, p, &nameLookup);
    const double mass = lookupAtomicWeight(mainWindow, p.ionZ, p, &weightLookup);
    const bool weightUsable = weightLookup == RecordLookup::Found && ionMassRule.accepts(mass);
    if (weightLookup == RecordLookup::Found && !weightUsable) {
        warnUnreadableElementRecord(mainWindow, "AW_DATA", static_cast<int>(p.ionZ));
    }
    if (nameLookup == RecordLookup::Found && weightUsable) {
        p.ionMass = mass;
    } else {
        // A name or weight of another element (the specimen's weight is the weight lookup's
        // fall-back) must not stand for the ion: the ion stays the one it was.
        p.ionZ = previousZ;
        p.ionMass = previousMass;
        copyText(p.ionName, previousName);
    }
    skipNextPaint = false;
}

}  // namespace zephos
