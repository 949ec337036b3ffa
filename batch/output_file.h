// An output file written whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only once everything is written and flushed to disk,
// and the folder is flushed after the rename; a run that fails or is interrupted leaves any
// earlier file of that name as it was.
#pragma once

#include <cstdio>
#include <string>

namespace zephos::batch {

// Removes the temporary files of every open OutputFile when the process is interrupted
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE; one ignored at the start stays ignored), then ends it
// as the signal would have.
void removeTemporariesOnInterrupt();
// Removes them now, before the process is ended from outside its own control.
void removeOpenTemporaries();

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; false with error set when it cannot be made.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    bool write(const std::string& bytes);
    // Flushes, closes and renames over the target, then flushes the target's folder; false
    // with error set on any failure before the rename.
    bool commit(std::string& error);
    // After a commit: the note that the file is in place but its folder could not be
    // flushed to disk, or empty.
    const std::string& notFlushed() const { return notFlushed_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_, temporary_, notFlushed_;
    bool failed_ = false;
    void discard();
};

}  // namespace zephos::batch
