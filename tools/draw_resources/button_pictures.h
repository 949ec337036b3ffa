// The tool bar's 24 button bitmaps: for each of the eight buttons a raised ("Up"), a
// pressed ("Dn") and a disabled ("In") face, 20 pixels high.
#pragma once

#include "pixel_canvas.h"

#include <string>
#include <vector>

namespace zephos::draw {

struct NamedPicture {
    std::string name;    // the resource name, also the file's stem
    PixelCanvas canvas;
};

std::vector<NamedPicture> drawButtonPictures();

}  // namespace zephos::draw
