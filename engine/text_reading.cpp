// The numeric and integer readings of a typed text, independent of the C locale:
// the number is scanned by hand and converted with from_chars.
#include "engine/text_reading.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace zephos {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading blanks and an optional sign; returns where the digits start.
const char* skipBlanksAndSign(const char* p, bool& negative) {
    while (isBlank(*p)) ++p;
    negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    return p;
}

}  // namespace

double readNumber(const char* text) {
    bool negative = false;
    const char* p = skipBlanksAndSign(text, negative);
    const char* start = p;
    int mantissaDigits = 0;
    while (isDigit(*p)) { ++p; ++mantissaDigits; }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) { ++p; ++mantissaDigits; }
    }
    if (mantissaDigits == 0) return 0.0;
    // An exponent counts only when at least one digit follows the e and its sign.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (isDigit(*q)) {
            while (isDigit(*q)) ++q;
            p = q;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; read the sign of the exponent instead.
        const char* e = start;
        while (e < p && *e != 'e' && *e != 'E') ++e;
        value = (e + 1 < p && e[1] == '-') ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

int readInteger(const char* text) {
    bool negative = false;
    const char* p = skipBlanksAndSign(text, negative);
    long long value = 0;
    while (isDigit(*p)) {
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace zephos
