// What Save As, Print and Copy share: the check that the main window lies wholly on the
// screen, the refusal of an empty picture band, and the export DIB, the band read back from
// the window's screen image as a packed 16-colour DIB in one movable memory block.
#pragma once

#include "picture/window_picture.h"
#include "platform/drawing.h"

#include <cstdint>

namespace zephos {

// The screen size as read once at program entry.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The header, the colour table and the rows: offsets 0, 40 and 104 of the block.
inline constexpr std::size_t exportDibRowsOffset = sizeof(platform::BitmapInfo);

// Bytes of one row of packed pixels, padded to a multiple of 4.
std::uint32_t dibRowBytes(int width, int bitCount);

// True when the window's frame lies wholly on the screen (an edge on the screen's last
// column or row passes). Otherwise shows "Set the Window inside the screen!" and gives false:
// the export then ends at once. Where the window system tells no window's position (Wayland)
// every window is on its screen.
bool checkWindowOnScreen(platform::WindowHandle window, ScreenSize screen);
// True when the picture band holds at least one pixel; otherwise says so and gives false.
bool checkPictureBandNotEmpty(platform::WindowHandle window);

// The export DIB is picture's exportDib, read with its fileHeader.
// Reads the band from the window into a fresh block and draws the 16-colour rendition back
// into the band. False when the block or the bitmap for reading could not be made; the
// block is then freed.
bool buildExportDib(platform::WindowHandle window, PictureState& picture);
// 1, or 0 when the block's header is not a 40-byte header (after saying so; it stays locked)
// or when there is no block.
int lockExportDib(platform::WindowHandle window, PictureState& picture);
void unlockExportDib(PictureState& picture);
void freeExportDib(PictureState& picture);

}  // namespace zephos
