// zephos-batch's messages over the safe replacement of its output files.
#include "batch/output_file.h"

#include <cstring>

namespace zephos::batch {
namespace {

std::string cannotWrite(const std::string& path, int error) {
    return "cannot write '" + path + "': " + std::strerror(error);
}

}  // namespace

bool OutputFile::open(const std::string& path, std::string& error) {
    path_ = path;
    notFlushed_.clear();
    // Named "<path>.XXXXXX" beside the target; the rename replaces a link itself, and the
    // file gets a new file's bits.
    files::ReplaceOptions options;
    options.temporaryName = files::TemporaryName::suffixed;
    options.keepTargetMode = false;
    open_ = file_.create(path.c_str(), options);
    if (!open_) error = cannotWrite(path, file_.result().error);
    return open_;
}

bool OutputFile::write(const std::string& bytes) { return open_ && file_.write(bytes); }

bool OutputFile::commit(std::string& error) {
    if (!open_) {
        error = "cannot write '" + path_ + "'";
        return false;
    }
    open_ = false;
    if (!file_.commit()) {
        error = cannotWrite(path_, file_.result().error);
        return false;
    }
    // The file is in place under its name; only its lasting through a crash is in doubt.
    if (file_.result().failedStep == files::ReplaceStep::flushFolder) {
        notFlushed_ = "'" + path_ + "' is written, but flushing its folder to disk failed (" +
                      std::strerror(file_.result().error) + "); the file can be lost if the system stops now";
    }
    return true;
}

}  // namespace zephos::batch
