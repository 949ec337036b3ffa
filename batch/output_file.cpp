// Output files through a temporary file and a rename.
#include "batch/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zephos::batch {
namespace {

// The temporary files open now, for the signal handler: plain pointers it can read safely.
constexpr int maxOpenFiles = 256;  // a sweep runs many files at once
std::atomic<const char*> openTemporaries[maxOpenFiles];

void registerTemporary(const char* path) {
    for (auto& slot : openTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

void forgetTemporary(const char* path) {
    for (auto& slot : openTemporaries) {
        const char* mine = path;
        slot.compare_exchange_strong(mine, nullptr);
    }
}

extern "C" void removeTemporariesAndEnd(int signalNumber) {
    for (auto& slot : openTemporaries) {
        if (const char* path = slot.load()) unlink(path);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The folder's fsync, which makes a rename in it last; 0 or the errno.
int flushFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    const int error = fsync(dir) != 0 ? errno : 0;
    close(dir);
    return error;
}

}  // namespace

void removeOpenTemporaries() {
    for (auto& slot : openTemporaries) {
        if (const char* path = slot.exchange(nullptr)) unlink(path);
    }
}

void removeTemporariesOnInterrupt() {
    // SIGPIPE: standard output a pipe whose reader has gone, as a sweep piped to head. A
    // signal ignored when the program started (nohup's SIGHUP, a background job's SIGINT)
    // stays ignored: the run is meant to outlive it.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        if (std::signal(signalNumber, removeTemporariesAndEnd) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
    }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
        forgetTemporary(temporary_.c_str());
        std::remove(temporary_.c_str());
    }
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    std::vector<char> pattern(path.begin(), path.end());
    for (char c : std::string(".XXXXXX")) pattern.push_back(c);
    pattern.push_back('\0');
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    temporary_ = pattern.data();
    registerTemporary(temporary_.c_str());
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        close(fd);
        forgetTemporary(temporary_.c_str());
        std::remove(temporary_.c_str());
        return false;
    }
    failed_ = false;
    notFlushed_.clear();
    return true;
}

bool OutputFile::write(const std::string& bytes) {
    if (file_ == nullptr || failed_) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    return !failed_;
}

bool OutputFile::commit(std::string& error) {
    if (file_ == nullptr) {
        error = "cannot write '" + path_ + "'";
        return false;
    }
    const bool written = !failed_ && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    forgetTemporary(temporary_.c_str());
    if (!written || !closed) {
        error = "cannot write '" + path_ + "': " + std::strerror(written ? errno : savedErrno);
        std::remove(temporary_.c_str());
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "cannot write '" + path_ + "': " + std::strerror(errno);
        std::remove(temporary_.c_str());
        return false;
    }
    // The file is in place under its name; only its lasting through a crash is in doubt.
    if (const int folderError = flushFolderOf(path_)) {
        notFlushed_ = "'" + path_ + "' is written, but flushing its folder to disk failed (" +
                      std::strerror(folderError) + "); the file can be lost if the system stops now";
    }
    return true;
}

}  // namespace zephos::batch
