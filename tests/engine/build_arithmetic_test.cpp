// The arithmetic of the two window programs: zephos16 reads the ion count and stores the
// clock seed in a 16-bit int, and writes its scale constants as quotients; the quotients
// must give zephos32's results wherever those are shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/build_arithmetic.h"
#include "engine/plot_run.h"
#include "engine/parameter_fields.h"
#include "engine/random_stream.h"
#include "engine/text_reading.h"
#include "tests/engine/recording_surface.h"

namespace zephos {
namespace {

constexpr BuildArithmetic arithmetic32{IntegerWidth::bits32, ConstantForm::products};
constexpr BuildArithmetic arithmetic16{IntegerWidth::bits16, ConstantForm::quotients};

TEST(BuildArithmetic, IntegerReadingWrapsInSixteenBits) {
    struct Case {
        const char* text;
        int bits32;
        int bits16;
    };
    const Case cases[] = {
        {"10000", 10000, 10000}, {"32767", 32767, 32767},  {"32768", 32768, -32768},
        {"65535", 65535, -1},    {"65537", 65537, 1},      {"65636", 65636, 100},
        {"99999", 99999, -31073}, {"-32769", -32769, 32767}, {"  +70000x", 70000, 4464},
        {"75536", 75536, 10000}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readInteger(c.text, IntegerWidth::bits32), c.bits32) << c.text;
        EXPECT_EQ(readInteger(c.text, IntegerWidth::bits16), c.bits16) << c.text;
    }
}

// A number of ions above 32767 wraps in zephos16 and is then refused because it no longer
// equals its numeric reading; zephos32 refuses it as above 10000. Neither build lets one
// through, and the accepted counts are the same.
TEST(BuildArithmetic, IonCountTextsAboveTheSixteenBitRangeAreRefusedInBothBuilds) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"1", true},       {"10000", true},  {"100.0", true}, {"10001", false},
                 {"32768", false},  {"65537", false}, {"65636", false}, {"75536", false},
                 {"131172", false}, {"0", false}};
    for (const auto& c : cases) {
        for (IntegerWidth width : {IntegerWidth::bits32, IntegerWidth::bits16}) {
            EXPECT_EQ(acceptsText(ionCountRule, c.text, width), c.accepted)
                << c.text << (width == IntegerWidth::bits16 ? " (16 bits)" : " (32 bits)");
        }
    }
}

TEST(BuildArithmetic, ClockSeedStoredInSixteenBitsBeforeItIsReduced) {
    struct Case {
        int seconds, hundredths;
        int bits32, bits16;
    };
    // 99999 - 65536 = 34463 is stored as -31073, then -31073 + 40000 = 8927.
    // 50515 is stored as -15021, + 40000 = 24979; 50025 as -15511, + 40000 = 24489.
    // 32003 and 32323 fit in 16 bits: both builds reduce them alike.
    const Case cases[] = {{59, 99, 3999, 8927},   {0, 0, 0, 0},   {30, 50, 18515, 24979},
                          {1, 50, 18025, 24489},  {0, 32, 3, 3},  {19, 32, 323, 323}};
    for (const Case& c : cases) {
        EXPECT_EQ(seedFromClockReading(c.seconds, c.hundredths, IntegerWidth::bits32), c.bits32)
            << c.seconds << " s " << c.hundredths;
        EXPECT_EQ(seedFromClockReading(c.seconds, c.hundredths, IntegerWidth::bits16), c.bits16)
            << c.seconds << " s " << c.hundredths;
    }
    for (int s = 0; s < 60; ++s) {
        for (int h = 0; h < 100; ++h) {
            const int seed = seedFromClockReading(s, h, IntegerWidth::bits16);
            ASSERT_GE(seed, 0) << s << " s " << h;
            ASSERT_LE(seed, 32000) << s << " s " << h;
        }
    }
}

// Every coefficient a run can give (n hundredths of a percent, 0 to 10000) has the same text
// in both forms, and that text is n / 100 with two decimals.
TEST(BuildArithmetic, BackscatterTextIsTheSameInBothFormsForEveryCoefficient) {
    for (int n = 0; n <= 10000; ++n) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "BS coefficient = %d.%02d%%", n / 100, n % 100);
        for (ConstantForm form : {ConstantForm::products, ConstantForm::quotients}) {
            char line[64];
            formatBackscatterLine(line, sizeof line, n, 10000, form);
            ASSERT_EQ(std::string(line), expected)
                << n << (form == ConstantForm::quotients ? " as quotients" : " as products");
        }
    }
}

// The tilt mark starts 10 x tan(tilt) pixels left of the origin, truncated.
TEST(BuildArithmetic, TiltMarkStartsAtTheSamePixelInBothForms) {
    const struct {
        double tiltDeg;
        int left;
    } cases[] = {{0, 0}, {10, 1}, {30, 5}, {45, 9}, {60, 17}, {80, 56}, {89.9, 5729}};
    for (const auto& c : cases) {
        for (const BuildArithmetic& a : {arithmetic32, arithmetic16}) {
            // One ion on a 640 x 480 client area: the beam enters at (320, 72).
            PlotRun run(a);
            run.setFixedSeed(1);
            SimulationParameters p;
            p.tiltDeg = c.tiltDeg;
            p.ionCount = 1;
            test::RecordingSurface surface;
            run.runSimulation(surface, p, p);
            const test::RecordedCall mark = surface.callsOf(test::CallKind::drawColouredLine).at(0);
            EXPECT_EQ(mark.x0, 320 - c.left) << c.tiltDeg;
            EXPECT_EQ(mark.y0, 62) << c.tiltDeg;
        }
    }
}

// Hundredths and tenths as quotients stay within the last bit of the products: the zooming
// factor of every whole percentage, and the print zoom and margin's tenths.
TEST(BuildArithmetic, QuotientsAgreeWithProductsToTheLastBit) {
    for (int v = 0; v <= 2000; ++v) {
        const double p = hundredthOf(v, ConstantForm::products);
        const double q = hundredthOf(v, ConstantForm::quotients);
        EXPECT_LE(std::fabs(p - q), std::fabs(q) * 2.3e-16) << v;
        EXPECT_EQ(q, v / 100.0);
        const double pt = tenthOf(v, ConstantForm::products);
        const double qt = tenthOf(v, ConstantForm::quotients);
        EXPECT_LE(std::fabs(pt - qt), std::fabs(qt) * 2.3e-16) << v;
    }
    EXPECT_EQ(hundredthOf(57, ConstantForm::quotients), 0.57);
    EXPECT_DOUBLE_EQ(degreesToRadians(90, ConstantForm::quotients), 90 / 57.29578);
}

TEST(BuildArithmetic, StoreIntKeepsTheLowSixteenBitsSigned) {
    EXPECT_EQ(storeInt(32767, IntegerWidth::bits16), 32767);
    EXPECT_EQ(storeInt(32768, IntegerWidth::bits16), -32768);
    EXPECT_EQ(storeInt(99999, IntegerWidth::bits16), -31073);
    EXPECT_EQ(storeInt(-1, IntegerWidth::bits16), -1);
    EXPECT_EQ(storeInt(99999, IntegerWidth::bits32), 99999);
}

}  // namespace
}  // namespace zephos
