// Writing a palette-index canvas as a 4-bit BMP file with the standard 16-colour table:
// file header, 40-byte info header, 16 colours, bottom-up rows padded to 4 bytes.
#pragma once

#include "pixel_canvas.h"

#include <string>

namespace zephos::draw {

// false when the file cannot be written or a pixel is clear.
bool writeBmp4(const std::string& path, const PixelCanvas& canvas);

}  // namespace zephos::draw
