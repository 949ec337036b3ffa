// Fixed-size character buffers for the texts of a run: copy, append and decimal
// integers, always terminated and always cut to the buffer, with no allocation.
#pragma once

#include <charconv>
#include <cstring>

namespace zephos {

// Copies text into buffer, cut to size - 1 characters.
inline void copyText(char* buffer, int size, const char* text) {
    int n = 0;
    while (n < size - 1 && text[n] != '\0') {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
}

template <int N>
inline void copyText(char (&buffer)[N], const char* text) {
    copyText(buffer, N, text);
}

// Appends text to the terminated contents of buffer, cut to the buffer.
inline void appendText(char* buffer, int size, const char* text) {
    int used = static_cast<int>(std::strlen(buffer));
    copyText(buffer + used, size - used, text);
}

template <int N>
inline void appendText(char (&buffer)[N], const char* text) {
    appendText(buffer, N, text);
}

template <int N>
inline void appendInt(char (&buffer)[N], long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits - 1, value);
    *result.ptr = '\0';
    appendText(buffer, N, digits);
}

}  // namespace zephos
