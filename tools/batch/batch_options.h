// Command-line options of zephos-batch: reading and range-checking every option into the
// engine's parameters and the runner's own switches.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/simulation_parameters.h"

namespace zephos::batch {

enum class OutputForm { text, json, constants };

struct BatchOptions {
    SimulationParameters parameters;  // defaults, then the options as typed
    std::optional<int> seed;          // replaces the clock seed
    OutputForm output = OutputForm::text;
    bool help = false;
};

struct ParseResult {
    bool ok = false;
    BatchOptions options;
    std::string error;  // one line, without the program name, when !ok
};

// Reads args (without the program name). The last of repeated options wins.
ParseResult parseBatchOptions(const std::vector<std::string>& args);

// The --help text.
std::string batchHelpText();

}  // namespace zephos::batch
