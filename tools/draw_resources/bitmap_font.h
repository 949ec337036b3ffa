// The resource pictures' own bitmap font: glyphs 5 pixels wide and 7 high above the
// baseline, with two more rows below it for the descenders of g, j, p, q, y.
#pragma once

namespace zephos::draw {

inline constexpr int glyphWidth = 5;
inline constexpr int glyphHeight = 9;   // 7 rows to the baseline, 2 of descender

struct Glyph {
    unsigned char rows[glyphHeight];    // bit 4 is the leftmost pixel
};

// The glyph of c; characters without one draw as a box.
const Glyph& glyphOf(char c);

}  // namespace zephos::draw
