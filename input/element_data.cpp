// The record scan of the element data files and the three lookups built on it: atomic
// weight (aw_data), density (aro_data) and ion name (an_data).
#include "input/element_data.h"

#include "engine/text_reading.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephos {
namespace {

// Text-mode reading of a file opened in binary: carriage returns are dropped, so a CR/LF
// pair reads as one line feed, and a byte 26 (the old editors' end-of-file mark) ends it.
// Only a regular file is opened: a folder, a FIFO or a device counts as missing. The open
// never blocks (a FIFO without a writer would otherwise hold the dialog in open()).
std::FILE* openRegularFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) ::close(fd);
    return file;
}

class TextReader {
public:
    explicit TextReader(const char* path) : file_(openRegularFile(path)) {}
    ~TextReader() {
        if (file_ != nullptr) std::fclose(file_);
    }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }

    // The next character, or EOF once the file or its end mark is reached.
    int next() {
        if (ended_) return EOF;
        int c;
        do {
            c = std::fgetc(file_);
        } while (c == '\r');
        if (c == EOF || c == 26) {
            ended_ = true;
            return EOF;
        }
        return c;
    }

private:
    std::FILE* file_;
    bool ended_ = false;
};

// Reads at most limit characters; true when wanted was among them.
bool skipPast(TextReader& reader, int wanted, int limit) {
    for (int i = 0; i < limit; ++i) {
        int c = reader.next();
        if (c == EOF) return false;
        if (c == wanted) return true;
    }
    return false;
}

// Atomic number to record number, truncated toward zero; numbers beyond int name no record.
int recordNumberOf(double atomicNumber) {
    if (!(atomicNumber >= 1.0 && atomicNumber < static_cast<double>(INT_MAX))) return 0;
    return static_cast<int>(atomicNumber);
}

constexpr const char* atomicWeightFile = "aw_data";
constexpr const char* densityFile = "aro_data";
constexpr const char* ionNameFile = "an_data";

// The number buffer of the numeric files: 9 characters and a terminator.
constexpr int numberValueSize = 10;

double lookupNumber(platform::WindowHandle owner, double atomicNumber, const char* path,
                    const char* upperName, const char* missingMessage, const char* fallbackText,
                    RecordLookup* outcome) {
    char value[numberValueSize];
    const int record = recordNumberOf(atomicNumber);
    const RecordLookup result =
        readElementRecord(path, record, numberScanWidth, value, numberValueSize);
    if (outcome != nullptr) *outcome = result;
    switch (result) {
    case RecordLookup::Found:
        return readNumber(value);
    case RecordLookup::CannotOpen:
        warnMissingElementFile(owner, missingMessage);
        return readNumber(fallbackText);
    case RecordLookup::NotFound:
        if (record >= 1) warnUnreadableElementRecord(owner, upperName, record);
        break;
    }
    return readNumber(fallbackText);
}

}  // namespace

void warnUnreadableElementRecord(platform::WindowHandle owner, const char* upperFileName,
                                 int recordNumber) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "The record of element %d\n in the file, %s,\n cannot be read.", recordNumber,
                  upperFileName);
    warnMissingElementFile(owner, message);
}

RecordLookup readElementRecord(const char* path, int recordNumber, int scanWidth, char* value,
                               int valueSize) {
    if (valueSize > 0) std::memset(value, 0, static_cast<std::size_t>(valueSize));
    TextReader reader(path);
    if (!reader.isOpen()) return RecordLookup::CannotOpen;
    if (recordNumber < 1) return RecordLookup::NotFound;

    int semicolons = 0;
    int readCount = 0;
    while (semicolons < recordNumber) {
        if (readCount == recordSearchLimit) return RecordLookup::NotFound;
        int c = reader.next();
        ++readCount;
        if (c == EOF) return RecordLookup::NotFound;
        if (c == ';') ++semicolons;
    }

    if (!skipPast(reader, '=', scanWidth)) return RecordLookup::NotFound;

    // The value's characters beyond the buffer are read but dropped.
    int length = 0;
    for (int i = 0; i < scanWidth; ++i) {
        int c = reader.next();
        if (c == EOF) break;
        if (c == ';') return RecordLookup::Found;
        if (length < valueSize - 1) value[length++] = static_cast<char>(c);
    }
    std::memset(value, 0, static_cast<std::size_t>(valueSize > 0 ? valueSize : 0));
    return RecordLookup::NotFound;
}

double lookupAtomicWeight(platform::WindowHandle owner, double atomicNumber,
                          const SimulationParameters& params, RecordLookup* outcome) {
    return lookupNumber(owner, atomicNumber, atomicWeightFile, "AW_DATA",
                        "Put the file, AW_DATA,\n in the same directory\n in which ZEPHOS "
                        "program is installed.",
                        params.twText, outcome);
}

double lookupDensity(platform::WindowHandle owner, double atomicNumber,
                     const SimulationParameters& params, RecordLookup* outcome) {
    return lookupNumber(owner, atomicNumber, densityFile, "ARO_DATA",
                        "Put the file, ARO_DATA,\n in the same directory\n in which ZEPHOS "
                        "program is installed.",
                        params.rhoText, outcome);
}

void lookupIonName(platform::WindowHandle owner, double atomicNumber,
                   SimulationParameters& params, RecordLookup* outcome) {
    char name[nameTextSize];
    const int record = recordNumberOf(atomicNumber);
    const RecordLookup result = readElementRecord(ionNameFile, record, nameScanWidth, name,
                                                  nameTextSize);
    if (outcome != nullptr) *outcome = result;
    switch (result) {
    case RecordLookup::Found:
        std::memcpy(params.ionName, name, sizeof params.ionName);
        return;
    case RecordLookup::CannotOpen:
        warnMissingElementFile(owner, "Put the file, AN_DATA,\n in the same directory\n in "
                                      "which ZEPHOS program is installed.");
        return;
    case RecordLookup::NotFound:
        if (record >= 1) warnUnreadableElementRecord(owner, "AN_DATA", record);
        return;
    }
}

}  // namespace zephos
