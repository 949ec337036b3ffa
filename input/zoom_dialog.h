// The zooming-factor dialog: the size of the next run's trajectory plot as a percentage from
// 50 to 200. The field is checked on every change; a text above 200 ends the dialog at once,
// and a factor below 50 is refused when the dialog ends, so that the owner warns, puts the
// text back and opens the dialog again.
#pragma once

#include "engine/build_arithmetic.h"
#include "engine/simulation_parameters.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "resources/resource_ids.h"

namespace zephos {

inline constexpr int zoomField = control::zoomingFactor;

inline constexpr const char* zoomWarningText = "Input a proper value!\n          (50<=F<=200)";

// The whole command on the parameters; owner of every box is mainWindow. Afterwards
// trajectoryZoom holds a factor from 0.5 to 2 (the previous one when the dialog could not be
// shown) and the specimen mode is the one before the last run ended. skipNextPaint, the main
// window's one-shot flag, is held set while the dialog and its warning are up and is clear
// when the command ends.
// The percentage becomes the factor in the program's form of its constants (x 0.01 or / 100).
void showZoomDialog(platform::WindowHandle mainWindow, SimulationParameters& parameters,
                    bool& skipNextPaint, ConstantForm form = ConstantForm::products);

}  // namespace zephos
