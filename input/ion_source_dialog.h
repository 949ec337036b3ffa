// The ion source selection: a periodic table of hydrogen to uranium, one button per element.
// Pressing a button chooses that ion; its name and atomic weight are then read from the
// element data files, also when the dialog was closed without a choice.
#pragma once

#include "engine/simulation_parameters.h"
#include "platform/dialogs.h"
#include "platform/windows.h"

namespace zephos {

// The whole command on the parameters; owner of every box is mainWindow. After a choice,
// ionZ, ionName and ionMass are the chosen element's; after the close box they are the
// current ion's, read again. When the element files cannot give the name and a usable weight
// of that element (a file missing, a record unreadable, a weight that is no atomic weight),
// the warnings are shown and the ion stays the one it was, number, name and weight together.
// skipNextPaint, the main window's one-shot flag, is held set while the dialog is up and is
// clear when the command ends.
void showIonSourceDialog(platform::WindowHandle mainWindow, SimulationParameters& parameters,
                         bool& skipNextPaint);

}  // namespace zephos
