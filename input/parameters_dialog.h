// The Parameters dialog that opens every run: the ion beam and specimen conditions, each
// field checked on every change, an out-of-range value ending the dialog so that its owner
// warns, restores the field and opens the dialog again.
#pragma once

#include "engine/engine.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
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
