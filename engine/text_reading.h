// The two readings of a typed number used by every dialog, file reader and the batch
// runner: the numeric reading (decimal floating point) and the integer reading.
#pragma once

#include "engine/build_arithmetic.h"

namespace zephos {

// Decimal floating-point notation; leading blanks skipped; reading stops at the first
// character that cannot continue the number; a text without a number reads as 0.
double readNumber(const char* text);

// An optional sign and the leading decimal digits; nothing reads as 0. Values beyond the
// range of int are clamped to it.
int readInteger(const char* text);

// Whether the text, blanks around it aside, is one number as the numeric reading takes it,
// with nothing after it that the reading would leave unread ("2,5", "50 kV", "1,000" are
// not). A text of blanks only holds no number.
bool isWholeNumberText(const char* text);

// The integer reading into an int of the given width: with 16 bits the digits wrap modulo
// 2^16 as they are read (so "32768" reads as -32768 and "65537" as 1).
int readInteger(const char* text, IntegerWidth width);

}  // namespace zephos
