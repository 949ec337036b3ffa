// Fuzzes the numeric and integer readings. Besides not crashing, each reading is compared
// with the C library's on texts both can read alike (decimal digits, points, exponents,
// signs and blanks): strtod and strtol read the same prefix under the "C" locale and round
// correctly, so any difference (such as an out-of-range value read in the wrong direction)
// is a fault.
#include "engine/text_reading.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool onlyDecimalCharacters(const std::string& text) {
    for (char c : text) {
        if (!std::strchr("0123456789.eE+- \t\n\v\f\r", c)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);   // stops at a NUL below
    const char* c = text.c_str();
    const double number = zephos::readNumber(c);
    const int integer = zephos::readInteger(c);
    if (std::isnan(number)) std::abort();

    if (onlyDecimalCharacters(std::string(c))) {
        const double expected = std::strtod(c, nullptr);
        // Below the normal range the C library keeps a subnormal; the reading may give 0.
        const bool subnormal = expected != 0 && std::fabs(expected) < DBL_MIN;
        if (!(number == expected || (subnormal && number == 0))) std::abort();

        errno = 0;
        long wide = std::strtol(c, nullptr, 10);
        if (wide > INT_MAX) wide = INT_MAX;
        if (wide < INT_MIN) wide = INT_MIN;
        if (integer != static_cast<int>(wide)) std::abort();
    }
    return 0;
}
