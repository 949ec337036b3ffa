// Replacing the whole contents of a file so that a failure or a crash at any moment leaves
// either the old file or the new one, whole: a temporary file beside it is written
// completely, flushed to disk, renamed over the file in one step, and the folder flushed.
// The 16-bit build deletes the old file by name before the rename instead; then the old
// contents are kept under a second name until the new file has taken the name.
#pragma once

#include <initializer_list>
#include <string_view>

namespace zephos {

enum class ReplaceStep {
    create, write, flushFile, closeFile,
    keepOld, deleteOld,   // deleteThenRename only
    rename, flushFolder, done
};

// How the old file gives way. renameOver: the rename replaces it in one step. deleteThenRename:
// once the new contents are on disk, the old file is linked to keptOld, deleted by name with
// the system's own unlink, and the temporary renamed to the name; the kept link goes once the
// rename is done, is renamed back when the rename fails, and is found by restoreKeptFile
// after a crash between the delete and the rename.
enum class OldFileRemoval { renameOver, deleteThenRename };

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
// keptOld names the second name of deleteThenRename (beside target); unused by renameOver.
ReplaceResult replaceFileContents(const char* target, const char* temporary, const char* folder,
                                  std::initializer_list<std::string_view> pieces, unsigned mode,
                                  OldFileRemoval removal = OldFileRemoval::renameOver,
                                  const char* keptOld = nullptr);

// After a crash between deleteThenRename's delete and its rename: target is missing and
// keptOld holds the old contents, which take the name again. True when it did so.
bool restoreKeptFile(const char* target, const char* keptOld);

// What failed, in words for a message box ("writing the temporary file").
const char* replaceStepText(ReplaceStep step);

// For tests: called before every step (write once per piece; occurrence counts from 1 for
// each step). A non-zero return makes that step fail with the value as its errno. Null
// removes the hook.
using ReplaceFaultHook = int (*)(ReplaceStep step, int occurrence);
void setReplaceFaultHook(ReplaceFaultHook hook);

}  // namespace zephos
