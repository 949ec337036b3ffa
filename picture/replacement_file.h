// A file written beside its target and put in the target's place in one step: a save that
// fails part way leaves the old file as it was and no partial file behind. Each step can be
// made to fail for tests.
#pragma once

#include <cstddef>
#include <string>

namespace zephos {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();   // an uncommitted file is removed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes the new file beside the target. False when it cannot be made, or when the target
    // exists and may not be written (a read-only file stays read-only).
    bool create(const char* targetPath);
    // False unless every byte was written.
    bool write(const void* bytes, std::size_t count);
    // Flushes the new file to the disk and renames it over the target.
    bool commit();
    // Removes the new file; the target is untouched.
    void abandon();

private:
    int descriptor_ = -1;
    std::string target_;
    std::string temporary_;
};

// Faults for tests: the next `occurrence`-th call of the step fails as the system would,
// Write with a short count (a full disk).
enum class FileStep { Create, Write, Commit };
void failFileStep(FileStep step, int occurrence = 1);
void clearFileFaults();

}  // namespace zephos
