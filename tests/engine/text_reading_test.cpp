// The numeric and integer readings of typed texts.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zephos
