// The title picture IBMP_1 the main window shows until the first run (253 x 221), and the
// program's icon ICON_1 (32 x 32): an ion beam entering a specimen and scattering.
#pragma once

#include "button_pictures.h"

namespace zephos::draw {

NamedPicture drawTitlePicture();
NamedPicture drawIcon();

}  // namespace zephos::draw
