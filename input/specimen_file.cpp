// The scans of data.blk (names, a record by a typed text, the append point), the record as
// the program writes it, and the file read whole, locked while edited and rewritten through
// a temporary file that is renamed over it.
#include "input/specimen_file.h"

#include "engine/text_buffer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephos {

namespace {

// One bracketed name: the "[" at open, the "]" at close.
struct Bracket {
    std::size_t open = 0;
    std::size_t close = 0;
};

// Every "[...]" in file order; a "[" without a "]" after it ends the scan.
std::vector<Bracket> scanBrackets(std::string_view bytes) {
    std::vector<Bracket> found;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] != '[') {
            ++i;
            continue;
        }
        const std::size_t close = bytes.find(']', i + 1);
        if (close == std::string_view::npos) {
            break;
        }
        found.push_back({i, close});
        i = close + 1;
    }
    return found;
}

// The name as the program holds it: at most 18 characters, ended by a zero byte if one comes
// first.
std::string heldName(std::string_view bytes, const Bracket& b) {
    std::string_view name = bytes.substr(b.open + 1, b.close - b.open - 1);
    name = name.substr(0, std::min<std::size_t>(name.size(), specimenNameLength));
    const std::size_t zero = name.find('\0');
    if (zero != std::string_view::npos) {
        name = name.substr(0, zero);
    }
    return std::string(name);
}

void copyValue(char (&text)[numberTextSize], std::string_view value) {
    const std::size_t n = std::min<std::size_t>(value.size(), numberTextSize - 1);
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
}

// The three values after the "]" and the end of the record; start of the extent searched
// back from the "[".
void readRecord(std::string_view bytes, const Bracket& b, SpecimenRecord& record) {
    copyText(record.name, heldName(bytes, b).c_str());
    char (*texts[3])[numberTextSize] = {&record.tzText, &record.twText, &record.rhoText};
    record.shape = RecordShape::complete;
    std::size_t at = b.close + 1;
    for (auto* text : texts) {
        const std::size_t equals = bytes.find_first_of("=[", at);
        if (equals == std::string_view::npos || bytes[equals] == '[') {
            record.shape = RecordShape::shortRecord;
            return;
        }
        const std::size_t semicolon = bytes.find_first_of(";[", equals + 1);
        if (semicolon == std::string_view::npos || bytes[semicolon] == '[') {
            record.shape = RecordShape::shortRecord;
            return;
        }
        const std::string_view value = bytes.substr(equals + 1, semicolon - equals - 1);
        if (value.size() > static_cast<std::size_t>(specimenValueLength)) {
            record.shape = RecordShape::valueTooLong;
        }
        copyValue(*text, value);
        at = semicolon + 1;
    }
    record.extent.end = at;

    // The separator is looked through from the character before the "[" back over at most
    // separatorReach characters. (The name's own first character is not examined: a name
    // that begins with ";" would otherwise start the extent inside the name.)
    for (int back = 1; back <= separatorReach && b.open >= static_cast<std::size_t>(back);
         ++back) {
        const char c = bytes[b.open - back];
        if (c == ';' || c == '*') {
            record.extent.start = b.open - back + 1;
            record.extentKnown = true;
            break;
        }
    }
}

}  // namespace

std::vector<std::string> readSpecimenNames(std::string_view bytes) {
    std::vector<std::string> names;
    for (const Bracket& b : scanBrackets(bytes)) {
        names.push_back(heldName(bytes, b));
    }
    return names;
}

SpecimenRecord findSpecimenRecord(std::string_view bytes, const char* typed) {
    SpecimenRecord record;
    const std::vector<Bracket> brackets = scanBrackets(bytes);
    if (brackets.empty()) {
        return record;
    }
    char wanted[specimenNameLength + 1];
    copyText(wanted, typed != nullptr ? typed : "");
    const Bracket* used = &brackets.back();
    for (const Bracket& b : brackets) {
        if (heldName(bytes, b).find(wanted) != std::string::npos) {
            used = &b;
            record.matched = true;
            break;
        }
    }
    readRecord(bytes, *used, record);
    return record;
}

std::optional<std::size_t> findAppendPoint(std::string_view bytes) {
    const std::vector<Bracket> brackets = scanBrackets(bytes);
    if (!brackets.empty()) {
        SpecimenRecord last;
        readRecord(bytes, brackets.back(), last);
        if (last.shape == RecordShape::shortRecord) {
            return std::nullopt;
        }
        return last.extent.end;
    }
    // No record yet: the end of the heading. A "[" without "]" is in a file that breaks the
    // layout; the heading cannot be told from it then.
    if (bytes.find('[') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = bytes.find_last_of(";*");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return end + 1;
}

std::string formatSpecimenRecord(const char* name, const char* tzText, const char* twText,
                                 const char* rhoText) {
    std::string record = "[";
    record += name;
    record += "]\n AN=";
    record += tzText;
    record += ";\n AW=";
    record += twText;
    record += ";\n TD=";
    record += rhoText;
    record += ";";
    return record;
}

std::string rewrittenSpecimenBytes(std::string_view bytes, SpecimenExtent cut,
                                   const std::string* record) {
    std::string result(bytes.substr(0, cut.start));
    if (record != nullptr) {
        result += "\n\n";
        result += *record;
    }
    result += bytes.substr(cut.end);
    return result;
}

namespace {

// Reads the whole of an open file from its start; false on a read error.
bool readWhole(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[8192];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

// Opens a regular file for reading; a FIFO or device in its place is refused without
// blocking on it.
int openRegular(const char* path, struct stat& info) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string besideFile(const std::string& path, const char* name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return name;
    }
    return path.substr(0, slash + 1) + name;
}

std::string temporaryBeside(const std::string& path) {
    return besideFile(path, specimenTemporaryName);
}

void removeStaleTemporary(const char* path) {
    const std::string temporary = temporaryBeside(path);
    struct stat info {};
    if (::lstat(temporary.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
        ::unlink(temporary.c_str());
    }
}

// A rewrite that deleted the file and was stopped before its rename left the old contents
// under their second name: they take the file's name again before it is read.
void restoreInterruptedRewrite(const char* path) {
    files::restoreKeptFile(path, besideFile(path, specimenKeptName).c_str());
}

}  // namespace

bool readSpecimenFile(const char* path, std::string& bytes) {
    restoreInterruptedRewrite(path);
    struct stat info {};
    const int fd = openRegular(path, info);
    if (fd < 0) {
        bytes.clear();
        return false;
    }
    const bool ok = readWhole(fd, bytes);
    ::close(fd);
    return ok;
}

SpecimenFileStatus SpecimenFileSession::open(const char* path) {
    close();
    restoreInterruptedRewrite(path);
    // The lock is taken on the file the name leads to at that moment; a copy that renamed a
    // new file over it in between leaves this one holding a lock on the old file, so the
    // name is looked up again after locking.
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat info {};
        const int fd = openRegular(path, info);
        if (fd < 0) {
            return SpecimenFileStatus::cannotOpen;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? SpecimenFileStatus::lockedElsewhere
                                        : SpecimenFileStatus::cannotOpen;
        }
        struct stat now {};
        if (::stat(path, &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
            ::close(fd);
            continue;
        }
        if (!readWhole(fd, bytes_)) {
            ::close(fd);
            return SpecimenFileStatus::cannotOpen;
        }
        fd_ = fd;
        mode_ = static_cast<unsigned>(info.st_mode & 07777);
        path_ = path;
        // Every rewrite holds this lock while its temporary exists, so one found now is a
        // killed rewrite's leftover.
        removeStaleTemporary(path);
        return SpecimenFileStatus::ok;
    }
    return SpecimenFileStatus::cannotOpen;
}

void SpecimenFileSession::close() {
    if (fd_ >= 0) {
        ::close(fd_);   // also releases the lock
        fd_ = -1;
    }
    bytes_.clear();
    path_.clear();
}

SpecimenRewriteResult rewriteSpecimenFile(SpecimenFileSession& file, SpecimenExtent cut,
                                          const std::string* record,
                                          files::OldFileRemoval removal) {
    SpecimenRewriteResult result;
    if (!file.isOpen()) {
        result.status = SpecimenFileStatus::cannotOpen;
        return result;
    }
    const std::string& bytes = file.bytes();
    if (cut.start > cut.end || cut.end > bytes.size()) {
        result.status = SpecimenFileStatus::changed;
        return result;
    }
    // The file on disk must still be the one read at the opening, byte for byte.
    struct stat opened {};
    struct stat now {};
    if (::stat(file.path().c_str(), &now) != 0) {
        result.status = SpecimenFileStatus::gone;
        return result;
    }
    std::string current;
    if (::fstat(file.descriptor(), &opened) != 0 || now.st_dev != opened.st_dev ||
        now.st_ino != opened.st_ino || !readWhole(file.descriptor(), current) ||
        current != bytes) {
        result.status = SpecimenFileStatus::changed;
        return result;
    }
    if (record == nullptr && cut.start == cut.end) {
        return result;   // nothing to remove: the file stays as it is
    }
    const std::string_view all(bytes);
    files::ReplaceOptions options;
    options.temporary = temporaryBeside(file.path());
    options.mode = static_cast<int>(file.mode());
    options.removal = removal;
    options.keptOld = besideFile(file.path(), specimenKeptName);
    const std::string_view separator = record != nullptr ? "\n\n" : "";
    const std::string_view recordText = record != nullptr ? std::string_view(*record) : "";
    result.replace = files::replaceFileContents(
        file.path().c_str(),
        {all.substr(0, cut.start), separator, recordText, all.substr(cut.end)}, options);
    result.status =
        result.replace.replaced ? SpecimenFileStatus::ok : SpecimenFileStatus::rewriteFailed;
    return result;
}

std::string specimenRewriteReport(const SpecimenRewriteResult& result) {
    std::string text;
    switch (result.status) {
    case SpecimenFileStatus::ok:
        if (result.replace.failedStep == files::ReplaceStep::flushFolder) {
            text = "DATA.BLK was rewritten, but flushing the folder to disk failed\n(";
            text += std::strerror(result.replace.error);
            text += "). The change can be lost if the system stops now.";
        } else if (!result.replace.keptLeft.empty()) {
            text = "DATA.BLK was rewritten.";
        } else {
            return {};
        }
        break;
    case SpecimenFileStatus::gone:
        text = "DATA.BLK is no longer in the directory.\nNothing was written.";
        break;
    case SpecimenFileStatus::changed:
        text = "DATA.BLK was changed by another program during the editing.\n"
               "Nothing was written; DATA.BLK is as that program left it.";
        break;
    case SpecimenFileStatus::rewriteFailed:
        text = "DATA.BLK could not be rewritten: ";
        text += files::replaceStepText(result.replace.failedStep);
        text += " failed\n(";
        text += std::strerror(result.replace.error);
        if (result.replace.restoreError == 0) {
            text += "). DATA.BLK is as it was.";
        } else {
            // The old file is whole under its second name; the next reading renames it back.
            text += "). Giving the old file its name back failed too\n(";
            text += std::strerror(result.replace.restoreError);
            text += "): it is whole as ";
            text += specimenKeptName;
            text += " and becomes DATA.BLK again\nthe next time the program reads the file.";
        }
        break;
    default:
        text = "DATA.BLK could not be rewritten. DATA.BLK is as it was.";
        break;
    }
    if (!result.replace.temporaryLeft.empty()) {
        text += "\nThe temporary file ";
        text += result.replace.temporaryLeft;
        text += " could not be removed\n(";
        text += std::strerror(result.replace.temporaryError);
        text += "): delete it.";
    }
    if (!result.replace.keptLeft.empty()) {
        // A second link to the contents DATA.BLK holds, or to the ones it held.
        text += "\nThe old file's second name ";
        text += result.replace.keptLeft;
        text += " could not be removed\n(";
        text += std::strerror(result.replace.keptError);
        text += "): delete it.";
    }
    return text;
}

}  // namespace zephos
