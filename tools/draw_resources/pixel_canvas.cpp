// Drawing operations of the palette-index canvas: Bresenham lines, pixel art, and text in
// the program's own 5x7 font.
#include "pixel_canvas.h"

#include "bitmap_font.h"

#include <cstdlib>

namespace zephos::draw {

// Draws on a grid of palette indices held row by row. Rectangles, lines, letter art, text and
// pasted canvases all end in set(), which drops pixels outside the grid, so shapes may overhang
// the edges. Reads outside it give clear, the same value paste() treats as transparent. Letters
// that artColour() does not know give -1, which art() skips, leaving what was drawn beneath.
int artColour(char c) {
    switch (c) {
    case 'K': return Black;
    case 'r': return DarkRed;
    case 'g': return DarkGreen;
    case 'o': return Olive;
    case 'n': return Navy;
    case 'p': return Purple;
    case 't': return Teal;
    case 's': return Silver;
    case 'G': return Grey;
    case 'R': return Red;
    case 'L': return Lime;
    case 'Y': return Yellow;
    case 'B': return Blue;
    case 'M': return Magenta;
    case 'C': return Cyan;
    case 'W': return White;
    default: return -1;
    }
}

PixelCanvas::PixelCanvas(int width, int height, Pixel fill)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

bool PixelCanvas::contains(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
}

Pixel PixelCanvas::at(int x, int y) const {
    if (!contains(x, y)) return clear;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void PixelCanvas::set(int x, int y, Pixel c) {
    if (contains(x, y)) pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
}

void PixelCanvas::fillRect(int x, int y, int width, int height, Colour c) {
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i) set(i, j, c);
}

// Line ends are inclusive, hence the -1: a frame at (0, 3) sized 26 by 12 covers x 0 to 25 and y 3
// to 14.
void PixelCanvas::frameRect(int x, int y, int width, int height, Colour c) {
    line(x, y, x + width - 1, y, c);
    line(x, y + height - 1, x + width - 1, y + height - 1, c);
    line(x, y, x, y + height - 1, c);
    line(x + width - 1, y, x + width - 1, y + height - 1, c);
}

void PixelCanvas::line(int x0, int y0, int x1, int y1, Colour c) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Both tests must use this one value, taken before err changes, so that a single pass can
        // step in x and y together. From (0, 0) to (2, 1) the pixels are (0, 0), (1, 1), (2, 1).
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}

void PixelCanvas::art(int x, int y, const PixelArt& rows) {
    for (int j = 0; j < static_cast<int>(rows.size()); ++j)
        for (int i = 0; i < static_cast<int>(rows[j].size()); ++i) {
            int c = artColour(rows[j][i]);
            if (c >= 0) set(x + i, y + j, static_cast<Colour>(c));
        }
}

int PixelCanvas::text(int x, int y, const std::string& s, Colour c, int scale) {
    int cursor = x;
    for (char ch : s) {
        const Glyph& g = glyphOf(ch);
        for (int row = 0; row < glyphHeight; ++row)
            for (int col = 0; col < glyphWidth; ++col)
                if (g.rows[row] & (0x10 >> col))
                    fillRect(cursor + col * scale, y + row * scale, scale, scale, c);
        cursor += (glyphWidth + 1) * scale;
    }
    // Drops the blank column after the last glyph: two characters at scale 2 advance 24 and return
    // 22.
    return cursor - x - (s.empty() ? 0 : scale);
}

void PixelCanvas::paste(int x, int y, const PixelCanvas& other) {
    for (int j = 0; j < other.height(); ++j)
        for (int i = 0; i < other.width(); ++i) {
            Pixel c = other.at(i, j);
            if (c != clear) set(x + i, y + j, c);
        }
}

// Width at scale 1, matching what text() returns there; multiply by the scale for larger text.
int textWidth(const std::string& s) {
    return s.empty() ? 0 : static_cast<int>(s.size()) * (glyphWidth + 1) - 1;
}

}  // namespace zephos::draw
