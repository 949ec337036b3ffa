// A run kept as a file: the options of zephos-batch read from a TOML file (--config), whose
// keys are the options without their dashes, and the options of a run written back as such
// a file (--print-config).
#pragma once

#include <string>
#include <vector>

#include "batch/batch_options.h"

namespace zephos::batch {

// The options of the TOML file at path as command-line arguments ("--kv=30", "--json"), in
// the order of the file's keys. False with a one-line error naming the file, and the line
// and column where it helps, when the file cannot be read, is no TOML, or holds a key that
// is no option, a value of the wrong kind, a table or an array.
bool readRunConfig(const std::string& path, std::vector<std::string>& args, std::string& error);

// The run's options as a TOML file that --config reads back to the same run: every option
// with its value (an option left to its default, as a comment), its meaning and unit as a
// comment.
std::string formatRunConfig(const BatchOptions& options);

}  // namespace zephos::batch
