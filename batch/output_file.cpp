// zephos-batch's messages over the safe replacement of its output files, and the outputs
// written in place.
#include "batch/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zephos::batch {
namespace {

// Built by appending: gcc 12 warns falsely (-Wrestrict) on a literal + string here.
std::string cannotWrite(const std::string& path, int error) {
    std::string text = "cannot write '";
    text += path;
    text += "': ";
    text += std::strerror(error);
    return text;
}

// What a path names for writing: "-" is standard output.
bool statTarget(const std::string& path, struct stat& info) {
    return path == "-" ? ::fstat(1, &info) == 0 : ::stat(path.c_str(), &info) == 0;
}

// Written in place: a device, a FIFO, a socket, standard output.
bool isStream(const struct stat& info) {
    return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISBLK(info.st_mode);
}

bool isNullDevice(const struct stat& info) {
    return S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
}

// Where a path that does not exist yet will be: its folder's real path and its name, a
// link not there yet followed to where it leads.
std::string placeOfNewFile(std::string path) {
    if (std::string leadsTo = files::linkDestination(path); !leadsTo.empty()) path = std::move(leadsTo);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real) == nullptr) return path;
    return std::string(real) + "/" + name;
}

}  // namespace

OutputFile::~OutputFile() {
    if (ownStream_ && stream_ >= 0) ::close(stream_);
}

bool OutputFile::open(const std::string& path, std::string& error) {
    path_ = path;
    notFlushed_.clear();
    writeError_ = 0;
    struct stat info {};
    const bool exists = statTarget(path, info);
    if (exists && S_ISDIR(info.st_mode)) {
        error = cannotWrite(path, EISDIR);
        return false;
    }
    // /dev/stdout and the like: the file standard output already writes.
    struct stat out {};
    const bool isStandardOutput = path == "-" || (exists && ::fstat(1, &out) == 0 && out.st_dev == info.st_dev &&
                                                  out.st_ino == info.st_ino);
    if (isStandardOutput || (exists && isStream(info))) {
        // Into the stream itself: replacing a device or a FIFO by a file would take it from
        // whoever reads it (as root, /dev/null from the whole system).
        if (isStandardOutput) {
            stream_ = 1;
            ownStream_ = false;
        } else {
            stream_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (stream_ < 0) {
                error = cannotWrite(path, errno);
                return false;
            }
            ownStream_ = true;
        }
        open_ = true;
        return true;
    }
    // Named ".zephos-<host>-<pid>-XXXXXX.tmp" beside the target; through a link the file it
    // names is replaced and the link kept, and a replaced file keeps its bits.
    files::ReplaceOptions options;
    options.temporaryName = files::TemporaryName::suffixed;
    options.keepTargetMode = true;
    options.followTargetLink = true;
    open_ = file_.create(path.c_str(), options);
    if (!open_) error = cannotWrite(path, file_.result().error);
    return open_;
}

bool OutputFile::write(const std::string& bytes) {
    if (!open_) return false;
    if (stream_ < 0) {
        if (file_.write(bytes)) return true;
        writeError_ = file_.result().error;
        return false;
    }
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(stream_, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeError_ = n < 0 ? errno : EIO;
            return false;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string OutputFile::writeFailure() const {
    return writeError_ != 0 ? cannotWrite(path_, writeError_) : "";
}

bool OutputFile::commit(std::string& error) {
    if (!open_) {
        error = writeError_ != 0 ? cannotWrite(path_, writeError_) : std::string("cannot write '").append(path_).append("'");
        return false;
    }
    open_ = false;
    if (stream_ >= 0) {
        if (writeError_ != 0) {
            error = cannotWrite(path_, writeError_);
            return false;
        }
        if (ownStream_) {
            const int closed = ::close(stream_);
            stream_ = -1;
            if (closed != 0 && errno != EINTR) {
                error = cannotWrite(path_, errno);
                return false;
            }
        }
        return true;
    }
    if (!file_.commit()) {
        error = cannotWrite(path_, file_.result().error);
        return false;
    }
    // The file is in place under its name; only its lasting through a crash is in doubt.
    if (file_.result().failedStep == files::ReplaceStep::flushFolder) {
        notFlushed_ = std::string("'")
                          .append(path_)
                          .append("' is written, but flushing its folder to disk failed (")
                          .append(std::strerror(file_.result().error))
                          .append("); the file can be lost if the system stops now");
    }
    return true;
}

std::string sameFileTwice(const std::vector<std::pair<std::string, std::string>>& outputs) {
    struct Place {
        bool exists = false;
        bool nullDevice = false;  // any number of outputs may go there
        dev_t device = 0;
        ino_t inode = 0;
        std::string path;
    };
    std::vector<Place> places;
    for (const auto& [option, path] : outputs) {
        Place place;
        struct stat info {};
        if (statTarget(path, info)) {
            place.exists = true;
            place.device = info.st_dev;
            place.inode = info.st_ino;
            place.nullDevice = isNullDevice(info);
        } else {
            place.path = placeOfNewFile(path);
        }
        for (std::size_t k = 0; k < places.size(); ++k) {
            const Place& other = places[k];
            if (place.nullDevice || other.nullDevice) continue;
            const bool same = place.exists ? other.exists && other.device == place.device && other.inode == place.inode
                                           : !other.exists && other.path == place.path;
            if (same) {
                std::string message = outputs[k].first;
                for (const std::string& piece : {std::string(" '"), outputs[k].second, std::string("' and "), option,
                                                 std::string(" '"), path}) {
                    message += piece;
                }
                message += "' name one file: give each output a file of its own";
                return message;
            }
        }
        places.push_back(place);
    }
    return "";
}

}  // namespace zephos::batch
