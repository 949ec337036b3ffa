// Save As: the picture band written as a 16-colour BMP file, the 14-byte file header followed
// by the export DIB's block byte for byte, through the save dialog.
#pragma once

#include "picture/export_dib.h"
#include "platform/types.h"

namespace zephos {

// Writes picture's export DIB to the path: 1 on success, 0 after showing why not. The file is
// put in place only when it is whole; on a failure the old file, if any, is as it was.
int writeBmpFile(platform::WindowHandle window, const char* path, PictureState& picture);

// Command 101: the on-screen check, the band read back, the save dialog, the file.
// saveRecordSize: the size the build's open-file-name record declares (76, or 72 in zephos16).
void saveAsBitmap(platform::WindowHandle window, WindowState& state, ScreenSize screen,
                  std::uint32_t saveRecordSize = 76);

}  // namespace zephos
