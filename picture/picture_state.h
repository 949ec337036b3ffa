// What the window's picture holds from command to command: the title picture, the capture
// of the last run's plot, the export DIB with the file header and the path of the last save,
// and the print zoom. The main window's state holds the one record.
#pragma once

#include "platform/drawing.h"
#include "platform/types.h"

#include <cstdint>

namespace zephos {

struct TitlePicture {
    platform::BitmapHandle bitmap = nullptr;     // "IBMP_1", 253 x 221
    platform::DcHandle windowDC = nullptr;
    platform::DcHandle memoryDC = nullptr;
    platform::ObjectHandle previousBitmap = nullptr;
};

struct WindowPicture {
    platform::DcHandle windowDC = nullptr;
    platform::DcHandle memoryDC = nullptr;
    platform::BitmapHandle bitmap = nullptr;
    platform::ObjectHandle previousBitmap = nullptr;
    int capturedWidth = 0;
    int capturedHeight = 0;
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

struct ExportDib {
    platform::MemoryHandle memoryHandle = nullptr;
    unsigned char* lockedBase = nullptr;
    platform::BitmapInfoHeader* header = nullptr;
    platform::RgbQuad* colorTable = nullptr;
    unsigned char* bits = nullptr;
    int paletteSize = 0;
};

// The print zoom, in percent of the full printed size.
inline constexpr int minimumPrintZoom = 20;
inline constexpr int maximumPrintZoom = 100;

struct PrintZoom {
    int percent = 100;        // what the print uses
    int entered = 100;        // the last value entered in the dialog, unclamped when typed
    int atOpen = 0;           // percent as the dialog last opened with it
    platform::WindowHandle scrollBar = nullptr;
};

// The path chosen in the save dialog; emptied before each dialog.
inline constexpr int exportFileNameSize = 512;

struct PictureState {
    TitlePicture title;
    WindowPicture capture;
    ExportDib exportDib;
    BmpFileHeader fileHeader;        // filled while a file is written
    char exportFileName[exportFileNameSize] = "";
    PrintZoom printZoom;
};

}  // namespace zephos
