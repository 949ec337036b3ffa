// The new file is made in the target's folder (so the rename cannot cross file systems) under
// a hidden name of its own, takes the old file's permissions, and is synced before the rename
// that puts it in place.
#include "picture/replacement_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephos {

namespace {

struct Fault {
    FileStep step = FileStep::Create;
    int countdown = 0;   // 0: none armed
};

Fault& fault() {
    static Fault armed;
    return armed;
}

bool faultFires(FileStep step) {
    Fault& f = fault();
    if (f.countdown > 0 && f.step == step && --f.countdown == 0) {
        return true;
    }
    return false;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void failFileStep(FileStep step, int occurrence) { fault() = Fault{step, occurrence}; }

void clearFileFaults() { fault() = Fault{}; }

ReplacementFile::~ReplacementFile() { abandon(); }

bool ReplacementFile::create(const char* targetPath) {
    abandon();
    if (targetPath == nullptr || *targetPath == '\0' || faultFires(FileStep::Create)) {
        return false;
    }
    target_ = targetPath;
    // A link is written through, as truncating it would: the file it names is replaced.
    char resolved[PATH_MAX];
    struct stat existing {};
    const bool exists = ::stat(targetPath, &existing) == 0;
    if (exists && ::realpath(targetPath, resolved) != nullptr) {
        target_ = resolved;
    }
    if (exists && (!S_ISREG(existing.st_mode) || ::access(target_.c_str(), W_OK) != 0)) {
        return false;
    }
    const std::string stem = folderOf(target_) + "/." + nameOf(target_) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            descriptor_ = fd;
            temporary_ = std::move(candidate);
            if (exists) {
                ::fchmod(fd, existing.st_mode & 07777);
            }
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return false;
}

bool ReplacementFile::write(const void* bytes, std::size_t count) {
    if (descriptor_ < 0) {
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t left = count;
    if (faultFires(FileStep::Write)) {
        // A disk that fills part way: some bytes go, the rest do not.
        const std::size_t some = left / 2;
        if (some > 0 && ::write(descriptor_, p, some) < 0) {
            return false;
        }
        errno = ENOSPC;
        return false;
    }
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, p, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReplacementFile::commit() {
    if (descriptor_ < 0) {
        return false;
    }
    const bool synced = !faultFires(FileStep::Commit) && ::fsync(descriptor_) == 0;
    const bool closed = ::close(descriptor_) == 0;
    descriptor_ = -1;
    if (!synced || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        abandon();
        return false;
    }
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void ReplacementFile::abandon() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace zephos
