// The depth distribution of the ions at rest drawn as a PNG figure with labelled axes,
// through Qt's image painter without any display.
#pragma once

#include <string>

#include "engine/ion_statistics.h"

namespace zephos::batch {

// The PNG bytes of the plot, or empty with error set.
std::string renderDepthPlotPng(const Distributions& distributions, const std::string& title,
                               const std::string& note, std::string& error);

}  // namespace zephos::batch
