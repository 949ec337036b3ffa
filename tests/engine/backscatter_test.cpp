// The backscatter line: the coefficient in hundredths of a percent with two decimals.
#include <gtest/gtest.h>

#include <string>

#include "engine/plot_run.h"

namespace zephos {
namespace {

TEST(BackscatterLine, TwoDecimals) {
    struct Case {
        int backscattered, ions;
        const char* number;
    };
    const Case cases[] = {{0, 100, "0.00"},  {1, 3, "33.33"},     {2, 3, "66.67"},
                          {1, 8, "12.50"},   {1, 10000, "0.01"},  {100, 100, "100.00"},
                          {1, 200, "0.50"},  {1, 16, "6.25"},     {4, 37, "10.81"},
                          {3, 1000, "0.30"}, {101, 2000, "5.05"}, {1, 1000, "0.10"},
                          {7, 7, "100.00"},  {1, 1, "100.00"},    {10, 100, "10.00"}};
    for (const Case& c : cases) {
        char line[64];
        formatBackscatterLine(line, sizeof line, c.backscattered, c.ions);
        EXPECT_EQ(std::string(line), std::string("BS coefficient = ") + c.number + "%")
            << c.backscattered << " of " << c.ions;
    }
}

}  // namespace
}  // namespace zephos
