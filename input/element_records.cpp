// The record scan of the element data files: text-mode reading of a regular file, the k-th
// semicolon, the label up to "=" and the value up to ";", each within its scan width.
#include "input/element_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zephos {
namespace {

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

// Text-mode reading of a file opened in binary: carriage returns are dropped, so a CR/LF
// pair reads as one line feed, and a byte 26 (the old editors' end-of-file mark) ends it.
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

// Reads at most limit characters; true when wanted came among them before any stop.
bool skipPast(TextReader& reader, int wanted, int stop, int limit) {
    for (int i = 0; i < limit; ++i) {
        int c = reader.next();
        if (c == EOF || c == stop) return false;
        if (c == wanted) return true;
    }
    return false;
}

}  // namespace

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

    // A label holds no ";": one met before the "=" is the next record's opening, so this
    // record has lost its "=" and must not be read from the next one's.
    if (!skipPast(reader, '=', ';', scanWidth)) return RecordLookup::NotFound;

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

}  // namespace zephos
