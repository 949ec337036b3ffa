// The title picture and the icon. The trajectories are a small random walk of our own, with
// a fixed seed so the pictures come out the same on every run of the tool: steps shorten and
// deflections grow as the ion slows, and the colour runs from red to black as it does in
// the program's own plot.
#include "title_picture.h"

#include "bitmap_font.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace zephos::draw {
namespace {

constexpr double pi = 3.14159265358979;

// xorshift32: small, and the same numbers on every compiler.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    double next() {   // in [0, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (state_ >> 8) * (1.0 / 16777216.0);
    }

private:
    std::uint32_t state_;
};

struct Specimen {
    int left, top, right, bottom;   // the region the ions may move in; top is the surface
};

// One trajectory from (x0, top) into the specimen. stepPx is the first flight length.
void drawTrajectory(PixelCanvas& c, const Specimen& s, double x0, double stepPx, Random& random,
                    int exitLimit) {
    double x = x0, y = s.top;
    double angle = pi / 2 + (random.next() - 0.5) * 0.1;  // straight down, measured from +x
    double energy = 1.0;
    int outside = 0;
    while (energy > 0.05) {
        double step = stepPx * (0.3 + 0.7 * energy) * (0.5 + random.next());
        double nx = x + step * std::cos(angle), ny = y + step * std::sin(angle);
        Colour colour = energy > 0.55 ? Red : (energy > 0.25 ? DarkRed : Black);
        c.line(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
               static_cast<int>(std::lround(nx)), static_cast<int>(std::lround(ny)), colour);
        x = nx;
        y = ny;
        if (y < s.top) {                       // left through the surface: backscattered
            if (++outside >= exitLimit) break;
            continue;
        }
        if (x < s.left || x > s.right || y > s.bottom) break;
        // Deflection: small while fast, up to a quarter turn or more when slow.
        double spread = 0.25 + 1.6 * (1.0 - energy);
        angle += (random.next() - 0.5) * 2.0 * spread;
        energy -= 0.06 + 0.05 * random.next();
    }
}

// Scale2x on a mask: doubles it, rounding the corners of diagonal strokes.
std::vector<std::uint8_t> scale2x(const std::vector<std::uint8_t>& m, int w, int h) {
    auto at = [&](int x, int y) -> std::uint8_t {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return m[static_cast<std::size_t>(y) * w + x];
    };
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), cc = at(x - 1, y),
                         d = at(x, y + 1);
            std::uint8_t e0 = p, e1 = p, e2 = p, e3 = p;
            if (cc == a && cc != d && a != b) e0 = a;
            if (a == b && a != cc && b != d) e1 = b;
            if (d == cc && d != b && cc != a) e2 = cc;
            if (b == d && b != a && d != cc) e3 = d;
            out[static_cast<std::size_t>(2 * y) * 2 * w + 2 * x] = e0;
            out[static_cast<std::size_t>(2 * y) * 2 * w + 2 * x + 1] = e1;
            out[static_cast<std::size_t>(2 * y + 1) * 2 * w + 2 * x] = e2;
            out[static_cast<std::size_t>(2 * y + 1) * 2 * w + 2 * x + 1] = e3;
        }
    return out;
}

// Large text: the font's glyphs enlarged four times with rounded diagonals.
PixelCanvas largeText(const std::string& s, Colour colour) {
    int w = textWidth(s) + 2, h = glyphHeight + 2;
    PixelCanvas small(w, h, clear);
    small.text(1, 1, s, colour);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) mask[static_cast<std::size_t>(y) * w + x] = small.at(x, y) != clear;
    std::vector<std::uint8_t> big = scale2x(scale2x(mask, w, h), 2 * w, 2 * h);
    PixelCanvas out(4 * w, 4 * h, clear);
    for (int y = 0; y < 4 * h; ++y)
        for (int x = 0; x < 4 * w; ++x)
            if (big[static_cast<std::size_t>(y) * 4 * w + x]) out.set(x, y, colour);
    return out;
}

}  // namespace

NamedPicture drawTitlePicture() {
    constexpr int width = 253, height = 221;
    PixelCanvas c(width, height, White);

    // Heading band: the name, with a shadow, and what the program does.
    constexpr int bandBottom = 62;
    c.fillRect(0, 0, width, bandBottom, Navy);
    PixelCanvas shadow = largeText("Zephos", Black);
    PixelCanvas name = largeText("Zephos", Yellow);
    int nameX = (width - name.width()) / 2;
    c.paste(nameX + 2, 1 + 2, shadow);
    c.paste(nameX, 1, name);
    const std::string subtitle = "Ion Scattering Monte Carlo Simulation";
    c.text((width - textWidth(subtitle)) / 2, 48, subtitle, White);

    // The specimen in cross-section below the surface, vacuum above it.
    constexpr int surface = 104;
    const Specimen specimen{4, surface, width - 5, height - 5};
    c.fillRect(specimen.left, surface, specimen.right - specimen.left + 1,
               specimen.bottom - surface + 1, Silver);
    c.line(specimen.left, surface, specimen.right, surface, Black);
    c.frameRect(specimen.left, surface, specimen.right - specimen.left + 1,
                specimen.bottom - surface + 1, Black);
    c.text(specimen.left + 5, specimen.bottom - 12, "Specimen", Navy);

    // The beam coming down to the centre of the surface.
    const int beamX = width / 2;
    c.fillRect(beamX - 1, bandBottom + 6, 3, surface - bandBottom - 6, Red);
    for (int y = bandBottom + 8; y < surface - 2; y += 6) c.set(beamX, y, Yellow);
    c.text(beamX + 9, bandBottom + 14, "Ga+ 30 kV", Navy);
    c.text(beamX - 9 - textWidth("Ion beam"), bandBottom + 14, "Ion beam", Navy);

    Random random(20261220u);
    for (int i = 0; i < 60; ++i)
        drawTrajectory(c, specimen, beamX + (random.next() - 0.5) * 2.0, 9.0, random, 2);
    // The surface line again over the paths that crossed it.
    c.line(specimen.left, surface, specimen.right, surface, Black);
    c.frameRect(0, 0, width, height, Black);
    return {"IBMP_1", c};
}

NamedPicture drawIcon() {
    constexpr int size = 32;
    PixelCanvas c(size, size, Navy);
    constexpr int surface = 10;
    const Specimen specimen{1, surface, size - 2, size - 2};
    c.fillRect(1, surface, size - 2, size - 1 - surface, White);
    c.fillRect(15, 0, 2, surface, Red);
    c.set(15, 3, Yellow);
    c.set(16, 6, Yellow);
    Random random(7u);
    for (int i = 0; i < 16; ++i) drawTrajectory(c, specimen, 15.5, 2.4, random, 1);
    c.line(1, surface, size - 2, surface, Black);
    c.frameRect(0, 0, size, size, Black);
    return {"ICON_1", c};
}

}  // namespace zephos::draw
