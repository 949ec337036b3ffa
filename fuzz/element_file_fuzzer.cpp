// Fuzzes the element data files: the input is the file's bytes, read as aw_data, aro_data
// and an_data through the record scan and the three lookups. Checked: the value buffer is
// never written beyond its size and always ends in zeros, a record that is found holds no
// ';' (the scan stops there), the ion name stays terminated, and every warning names its
// file.
#include "input/element_data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace zephos {
// The window system is not linked: the warnings are checked and counted instead.
void warnMissingElementFile(platform::WindowHandle, const char* message) {
    const std::size_t length = std::strlen(message);
    if (length == 0 || length > 200 || std::strstr(message, "_DATA") == nullptr) std::abort();
}
}  // namespace zephos

namespace {

std::string folder;

void writeFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A folder in memory where there is one: the harness writes three files per input.
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/zephos_fuzz_element_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    if (::chdir(folder.c_str()) != 0) std::abort();
    std::atexit([] {
        for (const char* name : {"aw_data", "aro_data", "an_data"}) ::unlink((folder + "/" + name).c_str());
        ::rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zephos;
    for (const char* name : {"aw_data", "aro_data", "an_data"}) writeFile(name, data, size);

    // The scan itself, with guard bytes around a value buffer of several sizes.
    struct Scan {
        int width;
        int valueSize;
    };
    const Scan scans[] = {{numberScanWidth, 10}, {nameScanWidth, 20}, {numberScanWidth, 1}};
    const int records[] = {1, 26, 92, size > 0 ? data[0] : 0};
    for (int record : records) {
        for (const Scan& scan : scans) {
            const int valueSize = scan.valueSize;
            char buffer[24];
            std::memset(buffer, 0x5a, sizeof buffer);
            char* value = buffer + 2;
            const RecordLookup result =
                readElementRecord("aw_data", record, scan.width, value, valueSize);
            if (buffer[0] != 0x5a || buffer[1] != 0x5a || value[valueSize] != 0x5a) std::abort();
            if (value[valueSize - 1] != 0) std::abort();
            if (result == RecordLookup::CannotOpen) std::abort();   // a regular file is there
            if (result == RecordLookup::NotFound) {
                for (int i = 0; i < valueSize; ++i) {
                    if (value[i] != 0) std::abort();
                }
            }
            if (result == RecordLookup::Found && std::memchr(value, ';', valueSize) != nullptr) {
                std::abort();
            }
        }
    }

    // The lookups, as the dialogs call them.
    SimulationParameters params;
    for (double z : {14.0, 26.9}) {
        RecordLookup outcome = RecordLookup::Found;
        (void)lookupAtomicWeight(nullptr, z, params, &outcome);
        (void)lookupDensity(nullptr, z, params, &outcome);
        lookupIonName(nullptr, z, params, &outcome);
        if (std::memchr(params.ionName, 0, sizeof params.ionName) == nullptr) std::abort();
    }
    return 0;
}
