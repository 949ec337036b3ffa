// The numeric and integer readings of typed texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/text_reading.h"

namespace zephos {
namespace {

TEST(TextReading, NumericReading) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"30", 30},     {"  2.34", 2.34}, {"100.0", 100}, {"1e3", 1000},
                          {"1e", 1},      {"5x", 5},        {"", 0},        {"abc", 0},
                          {"-1.5", -1.5}, {"+7", 7},        {".5", 0.5},    {"5.", 5},
                          {"0x10", 0},    {"nan", 0},       {"inf", 0},     {"1.2.3", 1.2}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(readNumber(c.text), c.value) << c.text;
}

// Out of range of double: the value's own size decides, whatever the exponent's sign says.
TEST(TextReading, OutOfRangeGoesTheWayOfTheValue) {
    const std::string zeros(400, '0');
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"0." + zeros + "1", 0.0},          // tiny, no exponent
        {"1" + zeros + "e-10", HUGE_VAL},   // huge, negative exponent
        {"-1" + zeros + "e-10", -HUGE_VAL},
        {"1" + zeros, HUGE_VAL},
        {"0." + zeros + "1e50", 0.0},       // still below 1e-308 after the exponent
        {"0." + zeros + "1e500", 1e99},     // 1e-401 brought back into range by the exponent
        {"1e400", HUGE_VAL},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.0001e-99999999999999999999", 0.0},
        {"1e99999999999999999999", HUGE_VAL},
        {"0." + zeros, 0.0},
    };
    for (const Case& c : cases) {
        const double read = readNumber(c.text.c_str());
        if (std::isinf(c.value)) {
            EXPECT_EQ(read, c.value) << c.text.substr(0, 12) << "... (" << c.text.size() << ")";
        } else {
            EXPECT_DOUBLE_EQ(read, c.value) << c.text.substr(0, 12) << "... (" << c.text.size() << ")";
        }
    }
}

TEST(TextReading, IntegerReading) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"100", 100}, {"100.0", 100}, {"50.5", 50}, {"1e3", 1},
                          {"-7", -7},   {"+12", 12},    {"", 0},      {"x1", 0},
                          {" 42", 42},  {"99999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(readInteger(c.text), c.value) << c.text;
}

TEST(TextReading, WholeNumberText) {
    struct Case {
        const char* text;
        bool whole;
    };
    const Case cases[] = {
        {"30", true},     {" 2.5 ", true},  {"-4", true},     {"+.5", true},   {"5.", true},
        {"1e3", true},    {"2.5E-1\t", true}, {"2,5", false},  {"1,000", false}, {"50 kV", false},
        {"5e", false},    {"5e+", false},   {"0x10", false},  {"", false},     {"   ", false},
        {".", false},     {"1 2", false},   {"-", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWholeNumberText(c.text), c.whole) << '"' << c.text << '"';
}

}  // namespace
}  // namespace zephos
