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

// The power of ten of the first significant digit of the scanned number [start, end), plus
// one: 1 for "1.5", 0 for "0.5", -2 for "0.005e0", 401 for "1e400". The exponent is read
// saturated, so the sum stays far inside long long.
long long decimalMagnitude(const char* start, const char* end) {
    const char* p = start;
    long long magnitude = 0;
    bool significant = false;
    while (p < end && isDigit(*p)) {
        if (*p != '0') significant = true;
        if (significant) ++magnitude;
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p) && !significant) {
            if (*p != '0') {
                significant = true;
            } else {
                --magnitude;
            }
            ++p;
        }
        while (p < end && isDigit(*p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-') {
            negativeExponent = *p == '-';
            ++p;
        }
        long long exponent = 0;
        constexpr long long saturation = 1'000'000'000'000LL;
        while (p < end && isDigit(*p)) {
            if (exponent < saturation) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        magnitude += negativeExponent ? -exponent : exponent;
    }
    return magnitude;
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
        // from_chars leaves the value alone: overflow or underflow follows from where the
        // first significant digit stands, not from the exponent's sign ("0.000...1" and
        // "1000...0e-10" both carry exponents that point the other way).
        value = decimalMagnitude(start, p) > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

bool isWholeNumberText(const char* text) {
    bool negative = false;
    const char* p = skipBlanksAndSign(text, negative);
    int mantissaDigits = 0;
    while (isDigit(*p)) { ++p; ++mantissaDigits; }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) { ++p; ++mantissaDigits; }
    }
    if (mantissaDigits == 0) return false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (!isDigit(*q)) return false;   // the reading would stop before the e
        while (isDigit(*q)) ++q;
        p = q;
    }
    while (isBlank(*p)) ++p;
    return *p == '\0';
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

int readInteger(const char* text, IntegerWidth width) {
    if (width == IntegerWidth::bits32) return readInteger(text);
    bool negative = false;
    const char* p = skipBlanksAndSign(text, negative);
    std::uint16_t value = 0;
    while (isDigit(*p)) {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
        ++p;
    }
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    return storeInt(value, IntegerWidth::bits16);
}

}  // namespace zephos
