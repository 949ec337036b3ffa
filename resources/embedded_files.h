// The files embedded in the program at build time: every bitmap of resources/bitmaps and
// every icon of resources/icons, as byte arrays named by the file's stem ("GapUp",
// "IBMP_1", "ICON_1"), so the program finds them wherever it is started.
#pragma once

#include <cstddef>

namespace zephos {

struct EmbeddedFile {
    const char* name;              // the file's stem, the resource name
    const unsigned char* bytes;    // the whole file as it lies in the checkout
    std::size_t size;
};

// The table of all embedded files (bitmaps, then icons, each in the order of their file
// names); count receives its length.
const EmbeddedFile* embeddedFiles(std::size_t& count);

// The file of that name without regard to case, or null.
const EmbeddedFile* findEmbeddedFile(const char* name);

}  // namespace zephos
