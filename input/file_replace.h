// Replacing the whole contents of a file so that a failure or a crash at any moment leaves
// either the old file or the new one, whole: a temporary file beside it is written
// completely, flushed to disk, renamed over the file in one step, and the folder flushed.
#pragma once

#include <initializer_list>
#include <string_view>

namespace zephos {

enum class ReplaceStep { create, write, flushFile, closeFile, rename, flushFolder, done };

struct ReplaceResult {
    bool replaced = false;                   // the file now holds the new contents
    ReplaceStep failedStep = ReplaceStep::done;
    int error = 0;                           // errno of the failed step
};

// Writes the pieces, in order, into temporary (an existing one is removed first, and a
// link there is never followed), with the permission bits mode; then renames it over
// target. Both lie in folder, which is flushed after the rename. Any failure before the
// rename leaves target untouched and removes temporary. A failure to flush the folder
// after the rename still reports replaced, with failedStep flushFolder.
ReplaceResult replaceFileContents(const char* target, const char* temporary, const char* folder,
                                  std::initializer_list<std::string_view> pieces, unsigned mode);

// What failed, in words for a message box ("writing the temporary file").
const char* replaceStepText(ReplaceStep step);

// For tests: called before every step (write once per piece; occurrence counts from 1 for
// each step). A non-zero return makes that step fail with the value as its errno. Null
// removes the hook.
using ReplaceFaultHook = int (*)(ReplaceStep step, int occurrence);
void setReplaceFaultHook(ReplaceFaultHook hook);

}  // namespace zephos
