// A picture of palette indices (the standard 16 colours) with the few drawing operations
// the resource pictures need: pixels, rectangles, lines, pixel art and bitmap-font text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephos::draw {

// Indices into the standard 16-colour table, in its order.
enum Colour : std::uint8_t {
    Black, DarkRed, DarkGreen, Olive, Navy, Purple, Teal, Silver,
    Grey, Red, Lime, Yellow, Blue, Magenta, Cyan, White
};

// A canvas pixel: a colour index, or clear in a picture that is laid over another.
using Pixel = std::uint8_t;
inline constexpr Pixel clear = 16;

// Pixel art: one string per row, one character per pixel. '.' and ' ' leave the pixel as
// it is; the letters are artColour's.
using PixelArt = std::vector<std::string>;

// The colour of an art character, or -1 for a transparent one.
int artColour(char c);

class PixelCanvas {
public:
    PixelCanvas(int width, int height, Pixel fill);

    int width() const { return width_; }
    int height() const { return height_; }
    Pixel at(int x, int y) const;           // outside the canvas: clear
    bool contains(int x, int y) const;

    void set(int x, int y, Pixel c);        // outside the canvas: nothing
    void fillRect(int x, int y, int width, int height, Colour c);
    void frameRect(int x, int y, int width, int height, Colour c);
    void line(int x0, int y0, int x1, int y1, Colour c);   // both end points drawn
    void art(int x, int y, const PixelArt& rows);
    // Text in the 5x7 font, each font pixel drawn as scale x scale; returns the width used.
    int text(int x, int y, const std::string& s, Colour c, int scale = 1);
    // The canvas other laid at (x, y); its clear pixels are skipped.
    void paste(int x, int y, const PixelCanvas& other);

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Width in pixels of s in the 5x7 font at scale 1 (5 per glyph and 1 between glyphs).
int textWidth(const std::string& s);

}  // namespace zephos::draw
