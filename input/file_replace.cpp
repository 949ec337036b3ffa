// The atomic replacement of a file through a temporary beside it: every write checked,
// fsync of the file before the rename and of the folder after it; or the old file deleted
// first, its contents kept under a second name until the rename is done.
#include "input/file_replace.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephos {

namespace {

ReplaceFaultHook faultHook = nullptr;
int occurrences[static_cast<int>(ReplaceStep::done) + 1] = {};

// The injected errno of a step, or 0.
int injectedFault(ReplaceStep step) {
    if (faultHook == nullptr) {
        return 0;
    }
    return faultHook(step, ++occurrences[static_cast<int>(step)]);
}

// Writes all of bytes, through short writes and interruptions; 0 or the errno.
int writeAll(int fd, std::string_view bytes) {
    if (int fault = injectedFault(ReplaceStep::write)) {
        return fault;
    }
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

ReplaceResult failed(ReplaceStep step, int error) {
    ReplaceResult result;
    result.failedStep = step;
    result.error = error;
    return result;
}

}  // namespace

void setReplaceFaultHook(ReplaceFaultHook hook) {
    faultHook = hook;
    for (int& count : occurrences) {
        count = 0;
    }
}

const char* replaceStepText(ReplaceStep step) {
    switch (step) {
    case ReplaceStep::create: return "creating the temporary file";
    case ReplaceStep::write: return "writing the temporary file";
    case ReplaceStep::flushFile: return "flushing the temporary file to disk";
    case ReplaceStep::closeFile: return "closing the temporary file";
    case ReplaceStep::keepOld: return "keeping the old file under a second name";
    case ReplaceStep::deleteOld: return "deleting the old file";
    case ReplaceStep::rename: return "renaming the temporary file";
    case ReplaceStep::flushFolder: return "flushing the folder to disk";
    case ReplaceStep::done: return "nothing";
    }
    return "nothing";
}

bool restoreKeptFile(const char* target, const char* keptOld) {
    struct stat info {};
    if (keptOld == nullptr || ::lstat(target, &info) == 0 || errno != ENOENT) {
        return false;
    }
    if (::lstat(keptOld, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return std::rename(keptOld, target) == 0;
}

namespace {

// The old file linked to keptOld, then deleted by name: false (with the failed step and
// errno in result) leaves target as it was and no kept link. keptLink: whether the link was
// made (and the name deleted).
bool deleteKeepingOld(const char* target, const char* keptOld, ReplaceResult& result,
                      bool& keptLink) {
    auto fail = [&](ReplaceStep step, int error) {
        result = failed(step, error);
        return false;
    };
    // A kept link left by an earlier crash after its rename is stale: the name holds the file.
    if (::unlink(keptOld) != 0 && errno != ENOENT) {
        return fail(ReplaceStep::keepOld, errno);
    }
    if (int fault = injectedFault(ReplaceStep::keepOld)) {
        return fail(ReplaceStep::keepOld, fault);
    }
    if (::link(target, keptOld) != 0) {
        const int error = errno;
        // A file system without hard links cannot keep the old file: the rename alone then
        // replaces it in one step, which loses nothing either.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
            keptLink = false;
            return true;
        }
        return fail(ReplaceStep::keepOld, error);
    }
    keptLink = true;
    int error = injectedFault(ReplaceStep::deleteOld);
    // The system's delete of the name itself (the C library's remove would do the same here).
    if (error == 0 && ::unlink(target) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(keptOld);
        return fail(ReplaceStep::deleteOld, error);
    }
    return true;
}

}  // namespace

ReplaceResult replaceFileContents(const char* target, const char* temporary, const char* folder,
                                  std::initializer_list<std::string_view> pieces, unsigned mode,
                                  OldFileRemoval removal, const char* keptOld) {
    for (int& count : occurrences) {
        count = 0;
    }
    // A leftover of an earlier crash goes first; O_EXCL then refuses anything that appears
    // in its place, a link included.
    if (::unlink(temporary) != 0 && errno != ENOENT) {
        return failed(ReplaceStep::create, errno);
    }
    int fd = -1;
    if (int fault = injectedFault(ReplaceStep::create)) {
        return failed(ReplaceStep::create, fault);
    }
    fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return failed(ReplaceStep::create, errno);
    }
    auto abandon = [&](ReplaceStep step, int error) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary);
        return failed(step, error);
    };
    // Made 0600 so that no one reads it half-written; the file's own bits before the rename.
    if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
        return abandon(ReplaceStep::create, errno);
    }
    for (std::string_view piece : pieces) {
        if (int error = writeAll(fd, piece)) {
            return abandon(ReplaceStep::write, error);
        }
    }
    if (int fault = injectedFault(ReplaceStep::flushFile)) {
        return abandon(ReplaceStep::flushFile, fault);
    }
    if (::fsync(fd) != 0) {
        return abandon(ReplaceStep::flushFile, errno);
    }
    {
        const int fault = injectedFault(ReplaceStep::closeFile);
        const int closed = ::close(fd);
        const int error = errno;
        fd = -1;
        if (fault != 0 || closed != 0) {
            return abandon(ReplaceStep::closeFile, fault != 0 ? fault : error);
        }
    }
    bool deleteFirst = false;
    if (removal == OldFileRemoval::deleteThenRename && keptOld != nullptr) {
        ReplaceResult refused;
        if (!deleteKeepingOld(target, keptOld, refused, deleteFirst)) {
            ::unlink(temporary);
            return refused;
        }
    }
    int renameError = injectedFault(ReplaceStep::rename);
    if (renameError == 0 && std::rename(temporary, target) != 0) {
        renameError = errno;
    }
    if (renameError != 0) {
        if (deleteFirst) {
            std::rename(keptOld, target);   // the old file takes its name back
        }
        return abandon(ReplaceStep::rename, renameError);
    }

    ReplaceResult result;
    result.replaced = true;
    int folderError = injectedFault(ReplaceStep::flushFolder);
    if (folderError == 0) {
        const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0) {
            folderError = errno;
        }
        if (dir >= 0) {
            ::close(dir);
        }
    }
    if (folderError != 0) {
        result.failedStep = ReplaceStep::flushFolder;
        result.error = folderError;
    }
    if (deleteFirst) {
        ::unlink(keptOld);   // the new file holds the name: the old contents may go
    }
    injectedFault(ReplaceStep::done);
    return result;
}

}  // namespace zephos
