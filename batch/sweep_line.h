// One line of a zephos-batch sweep: a JSON object whose keys are the option names without
// their dashes, read strictly and turned into the options as the command line writes them,
// so that a line is refused exactly as the same options typed would be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephos::batch {

struct SweepLine {
    enum class Kind { blank, run, error };
    Kind kind = Kind::error;
    // The line's options as command-line arguments ("--kv=30", "--json"), in the order of
    // the keys; for a null value the option alone, which the option reader refuses as a
    // missing value.
    std::vector<std::string> args;
    bool threadsGiven = false;  // the line names its own threads
    std::string error;          // one line, when kind is error
};

// Reads one line (without its line feed). Whitespace alone is blank. Anything but one JSON
// object of strings, numbers, true, false and null is an error: text around the object,
// arrays or objects as values, duplicate or unknown keys, keys a sweep cannot take (help,
// version, constants, sweep), invalid UTF-8, lone surrogates, U+0000 in a string.
SweepLine parseSweepLine(std::string_view line);

}  // namespace zephos::batch
