// The one numeric result of a run: the backscatter coefficient, the percentage of the
// ions that left through the surface, as the line drawn under the plot.
#include "engine/plot_run.h"
#include "engine/text_buffer.h"

#include <charconv>
#include <cmath>

namespace zephos {

void formatBackscatterLine(char* buffer, int size, long long backscatterCount,
                           long long ionCount, ConstantForm form) {
    // n: the coefficient in hundredths of a percent. v = n / 100 is written with 4
    // significant digits from 10 up and with 3 below, trailing zeros dropped; ".0" follows a
    // whole v and "0" a whole n / 10, so that the text always shows two decimals.
    const int n = roundHalfAway(backscatterCount * 10000.0 / ionCount);
    char number[32] = "0.00";
    if (n != 0) {
        const double v = hundredthOf(n, form);
        const auto written = std::to_chars(number, number + sizeof number - 1, v,
                                           std::chars_format::general, v >= 10 ? 4 : 3);
        *written.ptr = '\0';
        double whole = 0;
        if (std::modf(v, &whole) == 0) appendText(number, ".0");
        if (std::modf(tenthOf(n, form), &whole) == 0) appendText(number, "0");
    }
    copyText(buffer, size, "BS coefficient = ");
    appendText(buffer, size, number);
    appendText(buffer, size, "%");
}

}  // namespace zephos
