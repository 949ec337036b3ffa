// The Parameters dialog that opens every run: the ion beam and specimen conditions, each
// field checked on every change, an out-of-range value ending the dialog so that its owner
// warns, restores the field and opens the dialog again.
#pragma once

#include "engine/build_arithmetic.h"
#include "engine/simulation_parameters.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "resources/resource_ids.h"

namespace zephos {

// The dialog's eight fields by the names its procedure and its tests use.
inline constexpr int ionNameField = control::ionName;
inline constexpr int beamVoltageField = control::beamVoltage;
inline constexpr int ionCountField = control::ionCount;
inline constexpr int specimenNameField = control::specimenName;
inline constexpr int atomicNumberField = control::atomicNumber;
inline constexpr int atomicWeightField = control::atomicWeight;
inline constexpr int densityField = control::density;
inline constexpr int tiltField = control::tilt;

// What the dialog procedure leaves for its owner: one field refused (the owner warns, puts
// that field back and opens the dialog again), OK, or the close box. The numbers are the
// dialog's own outcome codes.
enum class ParametersOutcome : int {
    none = 0,
    ionNameChanged = 1,
    specimenNameChanged = 2,
    beamVoltageRefused = 3,
    ionCountRefused = 4,
    atomicNumberRefused = 5,
    atomicWeightRefused = 6,
    densityRefused = 7,
    tiltRefused = 8,
    recordUnreadable = 9,   // the element lookup warned of a record it cannot read
    ok = 10,
    closed = 100,
};

inline constexpr const char* unknownSpecimenName = "Name Unknown";

// What the command keeps from one command to the next; its owner holds it.
struct ParametersDialogState {
    bool firstParametersOpenDone = false;
};

// The whole dialog cycle; owner of every box is mainWindow. The dialog edits a copy of
// parameters and of snapshot (the accepted texts, which outlive the dialog) and writes both
// back when the cycle ends, however it ends. True when the parameters hold accepted values
// and the run may start; false when the dialog was closed or a value refused. arithmetic is
// the build's (the int the number of ions is read into). skipNextPaint is the main window's
// one-shot flag: it is held set while the dialog and its warnings are up, so that the
// window's first repaint after a box is left for the next one, and it is clear when the
// cycle ends.
[[nodiscard]] bool showParametersDialog(platform::WindowHandle mainWindow,
                                        SimulationParameters& parameters,
                                        SimulationParameters& snapshot,
                                        const BuildArithmetic& arithmetic,
                                        ParametersDialogState& state, bool& skipNextPaint);

// The warning text of a refusal (null for none, OK and the close box).
const char* parametersWarningText(ParametersOutcome outcome);

// The general form with at most 8 significant digits used for looked-up numbers.
void formatLookedUpNumber(char* buffer, int size, double value);

}  // namespace zephos
