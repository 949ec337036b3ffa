// The arithmetic that differs between the two window programs built from one source: the
// width of int where a value can leave the 16-bit range, and whether the scale constants are
// written as products (zephos32, and zephos-batch) or as quotients (zephos16).
#pragma once

#include <cstdint>

namespace zephos {

enum class IntegerWidth { bits32, bits16 };

// Products: x * 0.01, x * 0.1, degrees * 0.01745329237161969. Quotients: x / 100, x / 10,
// degrees / 57.29578. Both give the same results up to the rounding of the last digits.
enum class ConstantForm { products, quotients };

struct BuildArithmetic {
    IntegerWidth integerWidth = IntegerWidth::bits32;
    ConstantForm constantForm = ConstantForm::products;
};

// A value computed wider and stored in an int of the given width: 16 bits keep the low
// 16 bits as a signed value.
constexpr int storeInt(long long value, IntegerWidth width) {
    if (width == IntegerWidth::bits32) return static_cast<int>(value);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Degrees to radians as the tilt mark computes it.
constexpr double degreesToRadians(double degrees, ConstantForm form) {
    // 0.01745329237161969 and 57.29578: the factor and the divisor each build was written with.
    return form == ConstantForm::products ? degrees * 0.01745329237161969 : degrees / 57.29578;
}

// A hundredth and a tenth of a value (percent to fraction, tenths of a millimetre to mm).
constexpr double hundredthOf(double value, ConstantForm form) {
    return form == ConstantForm::products ? value * 0.01 : value / 100;
}
constexpr double tenthOf(double value, ConstantForm form) {
    return form == ConstantForm::products ? value * 0.1 : value / 10;
}

}  // namespace zephos
