// zephos-batch's output files, written whole or not at all through the safe replacement
// (files/file_replacement.h), in zephos-batch's own messages: a run that fails or is
// interrupted leaves any earlier file of that name as it was.
#pragma once

#include "files/file_replacement.h"

#include <string>

namespace zephos::batch {

class OutputFile {
public:
    // Creates the temporary file; false with error set when it cannot be made.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return open_; }   // opened and not yet committed
    bool write(const std::string& bytes);
    // Flushes, closes and renames over the target, then flushes the target's folder; false
    // with error set on any failure before the rename.
    bool commit(std::string& error);
    // After a commit: the note that the file is in place but its folder could not be
    // flushed to disk, or empty.
    const std::string& notFlushed() const { return notFlushed_; }

private:
    files::FileReplacement file_;
    std::string path_, notFlushed_;
    bool open_ = false;
};

}  // namespace zephos::batch
