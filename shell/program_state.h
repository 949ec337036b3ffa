// Process-wide state of the window program: the build variant, the instance and window handles, the screen
// size read at entry, the main window's state, the run's parameters and the window's run, what
// the dialogs keep between commands, the print-dialog record and the display language.
#pragma once

#include "engine/plot_run.h"
#include "engine/simulation_parameters.h"
#include "input/parameters_dialog.h"
#include "input/specimen_dialog.h"
#include "picture/window_state.h"
#include "platform/dialogs.h"
#include "platform/types.h"
#include "shell/build_variant.h"

namespace zephos {

struct ProgramState {
    const BuildVariant* variant = &zephos32Variant;   // set at entry
    platform::InstanceHandle instance = nullptr;
    platform::WindowHandle mainWindow = nullptr;
    platform::WindowHandle toolBar = nullptr;   // stays null when its class cannot be registered
    int screenWidth = 0;
    int screenHeight = 0;
    int initialX = 0, initialY = 0, initialWidth = 0, initialHeight = 0;
    int toolBarHeight = 0;
    int toolBarWidth = 0;
    bool screenSaverWasActive = false;
    int displayLanguage = 0;                    // 0 English, 1 Japanese
    platform::PrintDialogRecord printDialogRecord;
    WindowState window;                         // the main window's flags and client size
    SimulationParameters parameters;            // filled by the dialogs, read by the run
    SimulationParameters parameterSnapshot;     // the texts the Parameters dialog accepted
    PlotRun run;                                // the plot of the last run
    // What the dialogs keep from one command to the next.
    ParametersDialogState parametersDialog;
    SpecimenDialogState specimenDialog;
};

// The one program state, for the life of the process.
ProgramState& programState();

}  // namespace zephos
