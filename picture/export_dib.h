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

#pragma pack(push, 1)
struct BmpFileHeader {
    std::uint16_t type = 0;          // "BM"
    std::uint32_t size = 0;          // the whole file
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t offBits = 0;       // where the pixel rows start in the file
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);

// The header, the colour table and the rows: offsets 0, 40 and 104 of the block.
inline constexpr std::size_t exportDibRowsOffset = sizeof(platform::BitmapInfo);

struct ExportDib {
    platform::MemoryHandle memoryHandle = nullptr;
    unsigned char* lockedBase = nullptr;
    platform::BitmapInfoHeader* header = nullptr;
    platform::RgbQuad* colorTable = nullptr;
    unsigned char* bits = nullptr;
    int paletteSize = 0;
};

// The program's one export DIB and the file header filled while a file is written.
ExportDib& exportDib();
BmpFileHeader& bmpFileHeader();

// Bytes of one row of packed pixels, padded to a multiple of 4.
std::uint32_t dibRowBytes(int width, int bitCount);

// True when the window's frame lies wholly on the screen (an edge on the screen's last
// column or row passes). Otherwise shows "Set the Window inside the screen!" and gives false:
// the export then ends at once. Where the window system tells no window's position (Wayland)
// every window is on its screen.
bool checkWindowOnScreen(platform::WindowHandle window, ScreenSize screen);
// True when the picture band holds at least one pixel; otherwise says so and gives false.
bool checkPictureBandNotEmpty(platform::WindowHandle window);

// Reads the band from the window into a fresh block and draws the 16-colour rendition back
// into the band. False when the block or the bitmap for reading could not be made; the
// block is then freed.
bool buildExportDib(platform::WindowHandle window);
// 1, or 0 when the block's header is not a 40-byte header (after saying so; it stays locked)
// or when there is no block.
int lockExportDib(platform::WindowHandle window);
void unlockExportDib();
void freeExportDib();

}  // namespace zephos
