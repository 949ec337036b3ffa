// The case-insensitive search of the embedded file table; the table itself is generated
// from the files at build time (embed_files.cmake).
#include "resources/embedded_files.h"

namespace zephos {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNameIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

}  // namespace

const EmbeddedFile* findEmbeddedFile(const char* name) {
    if (name == nullptr) return nullptr;
    std::size_t count = 0;
    const EmbeddedFile* files = embeddedFiles(count);
    for (std::size_t i = 0; i < count; ++i)
        if (sameNameIgnoringCase(files[i].name, name)) return &files[i];
    return nullptr;
}

}  // namespace zephos
