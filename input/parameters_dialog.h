// The Parameters dialog that opens every run: the ion beam and specimen conditions, each
// field checked on every change, an out-of-range value ending the dialog so that its owner
// warns, restores the field and opens the dialog again.
#pragma once

#include "engine/engine.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

namespace zephos {

// Field ids of "INPUT_ATOM_DLG".
inline constexpr int ionNameField = 149;
inline constexpr int beamVoltageField = 117;
inline constexpr int ionCountField = 118;
inline constexpr int specimenNameField = 150;
inline constexpr int atomicNumberField = 119;
inline constexpr int atomicWeightField = 120;
inline constexpr int densityField = 121;
inline constexpr int tiltField = 122;

// Outcome codes the dialog procedure leaves for its owner.
inline constexpr int outcomeNone = 0;
inline constexpr int outcomeOk = 10;
inline constexpr int outcomeClosed = 100;

inline constexpr const char* unknownSpecimenName = "Name Unknown";

// The owner's working state, kept across commands.
struct ParametersDialogState {
    int dialogOutcome = outcomeNone;
    int firstParametersOpenDone = 0;
};
ParametersDialogState& parametersDialogState();

// The whole dialog cycle on engine's parameters; owner of every box is mainWindow.
void showParametersDialog(platform::WindowHandle mainWindow, Engine& engine);

bool parametersDialogProc(platform::DialogHandle dialog, const platform::Message& message);

// The warning text for an outcome from 1 to 8 (null otherwise).
const char* parametersWarningText(int outcome);

// The general form with at most 8 significant digits used for looked-up numbers.
void formatLookedUpNumber(char* buffer, int size, double value);

// The run command's view of the dialog.
class WindowParametersDialog final : public ParametersDialog {
public:
    explicit WindowParametersDialog(platform::WindowHandle mainWindow) : mainWindow_(mainWindow) {}
    void showParametersDialog(Engine& engine) override;

private:
    platform::WindowHandle mainWindow_;
};

}  // namespace zephos
