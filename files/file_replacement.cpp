// The atomic replacement of a file through a temporary beside it (in the target's folder, so
// the rename cannot cross file systems): every write checked, fsync of the file before the
// rename and of the folder after it; or the old file deleted first, its contents kept under
// a second name until the rename is done. Every open temporary is listed where a signal
// handler can find it.
#include "files/file_replacement.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephos::files {

namespace {

// The temporaries open now, for the signal handler: plain pointers it can read safely. A
// temporary beyond the last slot is still removed by its own replacement, only not on a
// signal.
constexpr int maxOpenTemporaries = 256;   // a zephos-batch sweep runs many files at once
std::atomic<const char*> openTemporaries[maxOpenTemporaries];

void listTemporary(const char* path) {
    for (auto& slot : openTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) {
            return;
        }
    }
}

void unlistTemporary(const char* path) {
    for (auto& slot : openTemporaries) {
        const char* mine = path;
        slot.compare_exchange_strong(mine, nullptr);
    }
}

extern "C" void removeTemporariesAndEnd(int signalNumber) {
    for (auto& slot : openTemporaries) {
        if (const char* path = slot.load()) {
            ::unlink(path);
        }
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

ReplaceFaultHook faultHook = nullptr;
int occurrences[static_cast<int>(ReplaceStep::done) + 1] = {};

void resetOccurrences() {
    // Only tests set the hook; zephos-batch's threads may create files at the same time.
    if (faultHook == nullptr) {
        return;
    }
    for (int& count : occurrences) {
        count = 0;
    }
}

// The injected errno of a step, or 0.
int injectedFault(ReplaceStep step) {
    if (faultHook == nullptr) {
        return 0;
    }
    return faultHook(step, ++occurrences[static_cast<int>(step)]);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// This machine's name as a temporary's name carries it: letters, digits, '.' and '-' only,
// at most 32 of them.
const std::string& hostTag() {
    static const std::string tag = [] {
        char host[256] = "";
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        std::string t;
        for (const char* c = host; *c != '\0' && t.size() < 32; ++c) {
            const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                               (*c >= '0' && *c <= '9') || *c == '.' || *c == '-';
            t += plain ? *c : '_';
        }
        return t.empty() ? std::string("host") : t;
    }();
    return tag;
}

// "<temporaryPrefix><host>-" begins the name of every temporary a replacement makes itself;
// the process number and a part of its own follow, then temporarySuffix. Short whatever the
// target's name, so that a target of the longest name a folder allows still gets one.
constexpr std::string_view temporaryPrefix = ".zephos-";
constexpr std::string_view temporarySuffix = ".tmp";

// The process that made name, a temporary of this machine's own, or 0 when name is no such
// temporary.
pid_t ownerOfTemporary(std::string_view name) {
    const std::string lead = std::string(temporaryPrefix) + hostTag() + "-";
    if (name.size() <= lead.size() + temporarySuffix.size() || name.substr(0, lead.size()) != lead ||
        name.substr(name.size() - temporarySuffix.size()) != temporarySuffix) {
        return 0;
    }
    long long pid = 0;
    std::size_t i = lead.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 1'000'000'000; ++i) {
        pid = pid * 10 + (name[i] - '0');
    }
    if (i == lead.size() || i >= name.size() || name[i] != '-') return 0;
    return static_cast<pid_t>(pid);
}

// Removes from folder the temporaries this machine's processes that no longer run left
// behind (killed between their create and their commit). One of a process that runs, or of
// another machine sharing the folder, is left alone.
void removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = ownerOfTemporary(entry->d_name);
        if (owner <= 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// 0 once the folder's entries are on disk, or the errno.
int flushFolder(const std::string& folder) {
    if (int fault = injectedFault(ReplaceStep::flushFolder)) {
        return fault;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return errno;
    }
    const int error = ::fsync(dir) != 0 ? errno : 0;
    ::close(dir);
    return error;
}

// Six letters and digits that differ from call to call and from process to process; O_EXCL
// makes the name safe, so they need only make a clash unlikely.
std::string randomSuffix() {
    static std::atomic<std::uint64_t> calls{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // SplitMix64's finaliser over the time, the process and the call.
    std::uint64_t z = static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                      (static_cast<std::uint64_t>(::getpid()) << 40) ^
                      (++calls * 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = letters[z % 62];
        z /= 62;
    }
    return suffix;
}

}  // namespace

std::string linkDestination(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return hop == 0 ? "" : at;
        char text[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), text, sizeof text - 1);
        if (n <= 0) return "";
        const std::string link(text, static_cast<std::size_t>(n));
        const std::size_t slash = at.rfind('/');
        at = link[0] == '/' || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
    }
    return "";
}

void removeOpenTemporaries() {
    for (auto& slot : openTemporaries) {
        if (const char* path = slot.exchange(nullptr)) {
            ::unlink(path);
        }
    }
}

void removeTemporariesOnSignals() {
    // SIGPIPE: standard output a pipe whose reader has gone, as a sweep piped to head.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        if (std::signal(signalNumber, removeTemporariesAndEnd) == SIG_IGN) {
            std::signal(signalNumber, SIG_IGN);
        }
    }
}

void setReplaceFaultHook(ReplaceFaultHook hook) {
    faultHook = hook;
    resetOccurrences();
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
    case ReplaceStep::restoreOld: return "giving the old file its name back";
    case ReplaceStep::flushFolder: return "flushing the folder to disk";
    case ReplaceStep::removeTemporary: return "removing the temporary file";
    case ReplaceStep::removeKept: return "removing the old file's second name";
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

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::fail(ReplaceStep step, int error) {
    result_.failedStep = step;
    result_.error = error;
    failed_ = true;
    abandon();
    return false;
}

void FileReplacement::forgetTemporary() {
    unlistTemporary(temporary_.c_str());
    temporary_.clear();
}

void FileReplacement::abandon() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (temporary_.empty()) {
        return;
    }
    unlistTemporary(temporary_.c_str());
    int error = injectedFault(ReplaceStep::removeTemporary);
    if (error == 0 && ::unlink(temporary_.c_str()) != 0 && errno != ENOENT) {
        error = errno;
    }
    if (error != 0) {
        result_.temporaryLeft = temporary_;
        result_.temporaryError = error;
    }
    temporary_.clear();
}

void FileReplacement::removeKeptLink() {
    int error = injectedFault(ReplaceStep::removeKept);
    if (error == 0 && ::unlink(options_.keptOld.c_str()) != 0 && errno != ENOENT) {
        error = errno;
    }
    if (error != 0) {
        result_.keptLeft = options_.keptOld;
        result_.keptError = error;
    }
}

bool FileReplacement::create(const char* target, const ReplaceOptions& options) {
    abandon();
    failed_ = false;
    options_ = options;
    result_ = ReplaceResult{};
    resetOccurrences();
    if (int fault = injectedFault(ReplaceStep::create)) {
        return fail(ReplaceStep::create, fault);
    }
    if (target == nullptr || *target == '\0') {
        return fail(ReplaceStep::create, ENOENT);
    }
    target_ = target;
    struct stat existing {};
    const bool exists = ::stat(target, &existing) == 0;
    char resolved[PATH_MAX];
    if (exists && options.followTargetLink && ::realpath(target, resolved) != nullptr) {
        target_ = resolved;
    } else if (!exists && options.followTargetLink) {
        // A link to a file not there yet: the file is made where the link leads, and the
        // link stays.
        const std::string leadsTo = linkDestination(target);
        if (!leadsTo.empty()) target_ = leadsTo;
    }
    if (exists && options.refuseUnwritableTarget) {
        if (!S_ISREG(existing.st_mode)) {
            return fail(ReplaceStep::create, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
        }
        // No write bit at all is read-only for the superuser too, whom access lets through.
        if ((existing.st_mode & 0222) == 0) {
            return fail(ReplaceStep::create, EACCES);
        }
        if (::access(target_.c_str(), W_OK) != 0) {
            return fail(ReplaceStep::create, errno);
        }
    }
    folder_ = folderOf(target_);
    int mode = options.mode;
    if (mode < 0 && options.keepTargetMode && exists && S_ISREG(existing.st_mode)) {
        mode = static_cast<int>(existing.st_mode & 07777);
    }
    // With its bits known the file is made private, so that no one reads it half-written, and
    // given them before the rename; a new file gets the usual bits at once.
    const mode_t createMode = mode >= 0 ? 0600 : 0666;
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = -1;
    if (!options.temporary.empty()) {
        // A leftover of an earlier crash goes first; O_EXCL and O_NOFOLLOW then refuse
        // anything that appears in its place, a link included.
        if (::unlink(options.temporary.c_str()) != 0 && errno != ENOENT) {
            return fail(ReplaceStep::create, errno);
        }
        fd = ::open(options.temporary.c_str(), flags, createMode);
        if (fd < 0) {
            return fail(ReplaceStep::create, errno);
        }
        temporary_ = options.temporary;
    } else {
        removeStaleTemporaries(folder_);
        const bool counted = options.temporaryName == TemporaryName::hidden;
        const std::string stem = folder_ + "/" + std::string(temporaryPrefix) + hostTag() + "-" +
                                 std::to_string(::getpid()) + "-";
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            std::string candidate =
                stem + (counted ? std::to_string(attempt) : randomSuffix()) + std::string(temporarySuffix);
            fd = ::open(candidate.c_str(), flags, createMode);
            if (fd >= 0) {
                temporary_ = std::move(candidate);
            } else if (errno != EEXIST) {
                return fail(ReplaceStep::create, errno);
            }
        }
        if (fd < 0) {
            return fail(ReplaceStep::create, EEXIST);
        }
    }
    descriptor_ = fd;
    listTemporary(temporary_.c_str());
    if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return fail(ReplaceStep::create, errno);
    }
    return true;
}

bool FileReplacement::write(const void* bytes, std::size_t count) {
    if (failed_ || descriptor_ < 0) {
        return false;
    }
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t left = count;
    if (int fault = injectedFault(ReplaceStep::write)) {
        // A disk that fills part way: some bytes go, the rest do not.
        if (left / 2 > 0) {
            [[maybe_unused]] const ssize_t some = ::write(descriptor_, at, left / 2);
        }
        return fail(ReplaceStep::write, fault);
    }
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, at, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(ReplaceStep::write, errno);
        }
        if (written == 0) {
            return fail(ReplaceStep::write, EIO);
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FileReplacement::commit() {
    if (failed_ || descriptor_ < 0) {
        return false;
    }
    if (int fault = injectedFault(ReplaceStep::flushFile)) {
        return fail(ReplaceStep::flushFile, fault);
    }
    if (::fsync(descriptor_) != 0) {
        return fail(ReplaceStep::flushFile, errno);
    }
    {
        const int fault = injectedFault(ReplaceStep::closeFile);
        const int closed = ::close(descriptor_);
        const int error = errno;
        descriptor_ = -1;
        if (fault != 0 || closed != 0) {
            return fail(ReplaceStep::closeFile, fault != 0 ? fault : error);
        }
    }
    const char* kept = options_.keptOld.c_str();
    bool keptLink = false;
    if (options_.removal == OldFileRemoval::deleteThenRename && !options_.keptOld.empty()) {
        // A kept link left by an earlier crash after its rename is stale: the name holds the
        // file.
        if (::unlink(kept) != 0 && errno != ENOENT) {
            return fail(ReplaceStep::keepOld, errno);
        }
        if (int fault = injectedFault(ReplaceStep::keepOld)) {
            return fail(ReplaceStep::keepOld, fault);
        }
        if (::link(target_.c_str(), kept) == 0) {
            keptLink = true;
        } else if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
            return fail(ReplaceStep::keepOld, errno);
        }
        // Without hard links the old file cannot be kept: the rename alone then replaces it in
        // one step, which loses nothing either.
        if (keptLink) {
            int error = injectedFault(ReplaceStep::deleteOld);
            // The system's delete of the name itself (the C library's remove would do the
            // same here).
            if (error == 0 && ::unlink(target_.c_str()) != 0) {
                error = errno;
            }
            if (error != 0) {
                removeKeptLink();   // the name still holds the old file
                return fail(ReplaceStep::deleteOld, error);
            }
        }
    }
    int renameError = injectedFault(ReplaceStep::rename);
    if (renameError == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        renameError = errno;
    }
    if (renameError != 0) {
        if (keptLink) {
            // The old file takes its name back; if it cannot, it stays whole under the kept
            // name for restoreKeptFile.
            int error = injectedFault(ReplaceStep::restoreOld);
            if (error == 0 && std::rename(kept, target_.c_str()) != 0) {
                error = errno;
            }
            result_.restoreError = error;
        }
        return fail(ReplaceStep::rename, renameError);
    }
    forgetTemporary();
    result_.replaced = true;
    failed_ = true;   // done: nothing more goes into this file
    if (int error = flushFolder(folder_)) {
        result_.failedStep = ReplaceStep::flushFolder;
        result_.error = error;
    }
    if (keptLink) {
        removeKeptLink();   // the new file holds the name: the old contents may go
    }
    injectedFault(ReplaceStep::done);
    return true;
}

ReplaceResult replaceFileContents(const char* target,
                                  std::initializer_list<std::string_view> pieces,
                                  const ReplaceOptions& options) {
    FileReplacement file;
    if (file.create(target, options)) {
        for (std::string_view piece : pieces) {
            if (!file.write(piece)) {
                break;
            }
        }
        file.commit();
    }
    return file.result();
}

}  // namespace zephos::files
