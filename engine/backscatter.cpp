// The one numeric result of a run: the backscatter coefficient, the percentage of the
// ions that left through the surface, as the line drawn under the plot.
#include "engine/engine.h"
#include "engine/text_buffer.h"

namespace zephos {

void formatBackscatterLine(char* buffer, int size, long long backscatterCount,
                           long long ionCount) {
    // The coefficient in hundredths of a percent, shown with exactly two decimals. Writing
    // n x 0.01 with 3 or 4 significant digits and appending ".0" and "0" for whole units
    // and whole tenths gives this same text for every n from 0 to 10000; here the digits
    // come from the integer, without floating-point formatting.
    const int n = roundHalfAway(backscatterCount * 10000.0 / ionCount);
    char number[32] = "";
    appendInt(number, n / 100);
    appendText(number, ".");
    const int hundredths = n % 100;
    char digits[3] = {static_cast<char>('0' + hundredths / 10),
                      static_cast<char>('0' + hundredths % 10), '\0'};
    appendText(number, digits);
    copyText(buffer, size, "BS coefficient = ");
    appendText(buffer, size, number);
    appendText(buffer, size, "%");
}

void Engine::showBackscatterCoefficient(DrawingSurface& surface) {
    formatBackscatterLine(statusText, statusTextSize, backscatterCount, parameters.ionCount);
    surface.drawText(330, layout.areaHeight - 25, statusText, black);
}

}  // namespace zephos
