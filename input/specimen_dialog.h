// The Specimen command: the selection dialog "Material Selection" that lists data.blk and
// loads a named specimen, and the editing dialog "Specimen and its Parameters" that changes
// a specimen's name and numbers and modifies, adds or deletes its record.
#pragma once

#include "engine/simulation_parameters.h"
#include "files/file_replacement.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "resources/resource_ids.h"

namespace zephos {

// Outcomes the editing dialog leaves for the editing loop.
inline constexpr int editOutcomeNone = 0;
inline constexpr int editOutcomeAtomicNumber = 1;   // refused values, warned and put back
inline constexpr int editOutcomeAtomicWeight = 2;
inline constexpr int editOutcomeDensity = 3;
inline constexpr int editOutcomeModifyAdd = 4;      // a radio button clicked, then the close box
inline constexpr int editOutcomeDelete = 5;
inline constexpr int editOutcomeChange = 6;
inline constexpr int editOutcomeNoChange = 7;

inline constexpr int editChoiceModifyAdd = 0;
inline constexpr int editChoiceDelete = 1;

// What the command keeps from one command to the next; its owner holds it.
struct SpecimenDialogState {
    int editChoice = editChoiceModifyAdd;   // the radio button the next editing shows marked
};

// The whole command on the parameters; every box of the selection belongs to its dialog.
// skipNextPaint, the main window's one-shot flag, is held set while the dialogs are up and is
// clear when the command ends.
// removal: how a rewrite of data.blk lets the old file go (the build's way).
void showSpecimenDialog(platform::WindowHandle mainWindow, SimulationParameters& parameters,
                        SpecimenDialogState& state, bool& skipNextPaint,
                        files::OldFileRemoval removal = files::OldFileRemoval::renameOver);

// Texts of the boxes.
inline constexpr const char* missingSpecimenFileText =
    "Put the data file, DATA.BLK, in the directory\n in which MC Program exists.";
const char* editingWarningText(int outcome);   // outcomes 1 to 3, else null

}  // namespace zephos
