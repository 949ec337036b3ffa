// The specimen database data.blk: a heading ending in "*", records "[name]" followed by
// three values "=text;" (atomic number, atomic weight, density), and a trailer. The scans
// work on the file's bytes as they are (no line-end translation); the file itself is read
// whole, kept open and locked while a specimen is edited, and rewritten atomically.
#pragma once

#include "engine/simulation_parameters.h"
#include "files/file_replacement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephos {

inline constexpr const char* specimenFileName = "data.blk";
inline constexpr const char* specimenTemporaryName = "-tmpfile.tmp";
// The old file's second name while the 16-bit build's rewrite deletes it before the rename.
inline constexpr const char* specimenKeptName = "-tmpfile.old";
inline constexpr int specimenNameLength = 18;    // characters of a name that are kept
inline constexpr int specimenValueLength = 9;    // characters a value may have
// The separator before a record's "[" is looked through for the ";" or "*" ending what
// precedes it over this many characters.
inline constexpr int separatorReach = 7;

// Byte offsets into the file: the bytes start..end-1.
struct SpecimenExtent {
    std::size_t start = 0;
    std::size_t end = 0;
};

enum class RecordShape {
    complete,       // three values, each of at most 9 characters
    noRecord,       // the file holds no bracketed name at all
    shortRecord,    // fewer than three values before the end of the file or the next "["
    valueTooLong,   // a value of more than 9 characters
};

struct SpecimenRecord {
    bool matched = false;           // a name contains the typed text; else the last record
    RecordShape shape = RecordShape::noRecord;
    char name[specimenNameLength + 1] = "";   // the used record's name, cut to 18
    char tzText[numberTextSize] = "";
    char twText[numberTextSize] = "";
    char rhoText[numberTextSize] = "";
    bool extentKnown = false;       // the ";" or "*" before the separator was found
    SpecimenExtent extent;          // valid when shape is complete and extentKnown
};

// The names in file order, each cut to 18 characters (and at a zero byte). A "[" without
// a "]" after it ends the reading.
std::vector<std::string> readSpecimenNames(std::string_view bytes);

// The first record whose name contains typed (case-sensitive; "" is in every name), else
// the last record of the file. The values are searched after the "]" and never past the
// next "[", which opens another record.
SpecimenRecord findSpecimenRecord(std::string_view bytes, const char* typed);

// Just after the last record's third ";" (which, in a file that keeps the layout, is the
// last ";" of the file); in a file without records, just after its last ";" or "*" (the
// end of the heading). None when the last record is short or the file has no such place.
std::optional<std::size_t> findAppendPoint(std::string_view bytes);

// "[name]\n AN=tz;\n AW=tw;\n TD=rho;" with line feeds only.
std::string formatSpecimenRecord(const char* name, const char* tzText, const char* twText,
                                 const char* rhoText);

// The whole file after a rewrite: the bytes before cut.start, two line feeds and the
// record when there is one, then the bytes from cut.end.
std::string rewrittenSpecimenBytes(std::string_view bytes, SpecimenExtent cut,
                                   const std::string* record);

// Reads a regular file whole; false when it cannot be opened or read.
bool readSpecimenFile(const char* path, std::string& bytes);

enum class SpecimenFileStatus {
    ok,
    cannotOpen,       // missing, unreadable, or not a regular file
    lockedElsewhere,  // another copy of the program is editing it
    gone,             // no longer in the folder at the rewrite
    changed,          // changed by someone else between the opening and the rewrite
    rewriteFailed,    // see the files::ReplaceResult
};

// data.blk open from the start of an editing to its end: read whole and locked (flock), so
// that a second copy of the program cannot edit it at the same time.
class SpecimenFileSession {
public:
    SpecimenFileSession() = default;
    ~SpecimenFileSession() { close(); }
    SpecimenFileSession(const SpecimenFileSession&) = delete;
    SpecimenFileSession& operator=(const SpecimenFileSession&) = delete;

    SpecimenFileStatus open(const char* path = specimenFileName);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& bytes() const { return bytes_; }
    const std::string& path() const { return path_; }
    int descriptor() const { return fd_; }
    unsigned mode() const { return mode_; }

private:
    int fd_ = -1;
    unsigned mode_ = 0644;
    std::string path_;
    std::string bytes_;
};

struct SpecimenRewriteResult {
    SpecimenFileStatus status = SpecimenFileStatus::ok;
    files::ReplaceResult replace;   // for rewriteFailed, and a late flushFolder note on ok
};

// Replaces the bytes between cut.start and cut.end of the open file by two line feeds and
// the record, or removes them when there is no record, through -tmpfile.tmp in the file's
// folder. Nothing is written when the file on disk is no longer the one that was opened,
// or when there is neither a record nor anything to remove. One rewrite per opening.
// removal: how the old file gives way (the 16-bit build deletes it first, keeping its
// contents as -tmpfile.old until the rename is done).
SpecimenRewriteResult rewriteSpecimenFile(SpecimenFileSession& file, SpecimenExtent cut,
                                          const std::string* record,
                                          files::OldFileRemoval removal =
                                              files::OldFileRemoval::renameOver);

// What a rewrite's outcome tells the user, for a "File Error" box: why nothing was written or
// what was left behind; empty for a rewrite that went through with nothing to say.
std::string specimenRewriteReport(const SpecimenRewriteResult& result);

}  // namespace zephos
