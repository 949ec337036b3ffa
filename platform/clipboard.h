// The clipboard: opened for a window, emptied, given a bitmap, closed.
#pragma once

#include "platform/types.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Clipboard.
bool openClipboard(WindowHandle owner);
bool emptyClipboard();
bool setClipboardBitmap(BitmapHandle bitmap);   // the clipboard owns the bitmap afterwards
bool closeClipboard();

}  // namespace platform
