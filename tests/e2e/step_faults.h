// Faults armed on the safe replacement's steps (files/file_replacement.h) for the tables of the
// specimen rewrite and of Save As: each armed step fails, at its occurrence, with its errno.
#pragma once

#include "files/file_replacement.h"

#include <vector>

namespace zephos::e2e {

struct StepFault {
    files::ReplaceStep step;
    int occurrence;
    int error;
};

inline std::vector<StepFault>& armedStepFaults() {
    static std::vector<StepFault> faults;
    return faults;
}

inline int failArmedStep(files::ReplaceStep step, int occurrence) {
    for (const StepFault& f : armedStepFaults()) {
        if (f.step == step && f.occurrence == occurrence) return f.error;
    }
    return 0;
}

inline void armStepFaults(std::vector<StepFault> faults) {
    armedStepFaults() = std::move(faults);
    files::setReplaceFaultHook(failArmedStep);
}

inline void clearStepFaults() {
    files::setReplaceFaultHook(nullptr);
    armedStepFaults().clear();
}

}  // namespace zephos::e2e
