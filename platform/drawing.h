// Drawing: device contexts on a window's screen image or a bitmap, pens, fonts, text, lines,
// bit-block transfers and 16-colour device-independent bitmaps.
#pragma once

#include "platform/types.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Drawing. A window device context draws into the window's screen image; the screen only
// presents that image. Lines use 1-pixel solid pens and leave the end point undrawn.
// A null window gives a context for the whole screen: compatible bitmaps and contexts, the
// mapping mode and the device caps; it reads and draws nothing.
DcHandle getDc(WindowHandle window);
int releaseDc(WindowHandle window, DcHandle dc);

struct PaintInfo {
    DcHandle dc = nullptr;
    bool erase = false;
    Rect paintRect;
};
DcHandle beginPaint(WindowHandle window, PaintInfo& paint);    // validates the update region
bool endPaint(WindowHandle window, const PaintInfo& paint);

DcHandle createCompatibleDc(DcHandle dc);                      // null dc: compatible with the screen
bool deleteDc(DcHandle dc);

enum class StockObject { WhiteBrush, BlackPen, WhitePen, SystemFont };
enum class PenStyle { Solid, Null };
PenHandle createPen(PenStyle style, int width, ColourRef colour);
ObjectHandle getStockObject(StockObject which);
// Returns the object previously selected of the same kind; null when the selection failed
// (for instance a null bitmap, or a bitmap into a window context).
ObjectHandle selectObject(DcHandle dc, ObjectHandle object);
bool deleteObject(ObjectHandle object);

struct FontSpec {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;            // 0 ANSI, 128 Shift-JIS, 255 OEM
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    const char* faceName = "";  // bytes in the character set's code page; "Helv", "System"
};
FontHandle createFont(const FontSpec& request);   // null when the layer cannot make it
// The desktop face a requested face name maps to (for tests and for the hint fonts).
const char* resolvedFontFamily(FontHandle font);

ColourRef setTextColour(DcHandle dc, ColourRef colour);        // returns the previous colour
ColourRef setBackgroundColour(DcHandle dc, ColourRef colour);
bool textOut(DcHandle dc, int x, int y, const char* text, int length);
bool moveTo(DcHandle dc, int x, int y, Point* previous);
bool lineTo(DcHandle dc, int x, int y);
// Lines in order, each from (x0, y0) to (x1, y1) in its own colour with the pixels a solid pen of
// width 1 in that colour gives through moveTo and lineTo, later lines over earlier ones; the
// DC's pen is neither used nor changed, and the current position ends at the last end point.
// For window and memory contexts only: a printer context draws nothing and returns false.
struct ColouredLine {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ColourRef colour = 0;
};
bool drawLines(DcHandle dc, const ColouredLine* lines, std::size_t count);
// drawLines on a second thread for a window context: takes a copy of the lines and returns at
// once, while a thread of the layer draws them in order. Every call of the layer that reads,
// paints, presents or changes an image (a present, a paint, a text, a line, a blit, a capture, a
// test's look at the screen, a resize, a released context) first waits until every queued line
// is drawn, so nothing ever sees a picture drawLines would not have left. Memory contexts draw
// at once, as drawLines does.
bool queueLines(DcHandle dc, const ColouredLine* lines, std::size_t count);

constexpr unsigned ropSrcCopy = 0x00CC0020u;
constexpr int stretchColourOnColour = 3;
int setStretchBltMode(DcHandle dc, int mode);                   // returns the previous mode
bool bitBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source,
            int sourceX, int sourceY, unsigned rop);
bool stretchBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source,
                int sourceX, int sourceY, int sourceWidth, int sourceHeight, unsigned rop);

BitmapHandle createCompatibleBitmap(DcHandle dc, int width, int height);
BitmapHandle loadBitmap(InstanceHandle instance, const char* name);    // case-insensitive
bool bitmapSize(BitmapHandle bitmap, int& width, int& height);

constexpr int mmText = 1;
int getMapMode(DcHandle dc);
int setMapMode(DcHandle dc, int mode);

enum class DeviceCap { HorzSizeMm, VertSizeMm, HorzRes, VertRes, LogPixelsX, LogPixelsY, BitsPixel };
int getDeviceCaps(DcHandle dc, DeviceCap cap);

// Device-independent bitmaps in the classic packed layout: a 40-byte header, the colour table,
// then bottom-up rows padded to 4 bytes. Only 4 bits per pixel with 16 colours is needed.
#pragma pack(push, 1)
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 4;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
struct RgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};
struct BitmapInfo {
    BitmapInfoHeader header;
    RgbQuad colours[16];
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(BitmapInfo) == 104);

// The standard 16-colour table, in index order (black, dark red, dark green, olive, navy,
// purple, teal, silver, grey, red, lime, yellow, blue, magenta, cyan, white).
const RgbQuad* standardPalette16();

// An uninitialised device bitmap of the header's size in the screen's format.
BitmapHandle createDeviceBitmap(DcHandle dc, const BitmapInfoHeader& header);
// With bits null: fills info's header (sizeImage included) and colour table for 4-bit
// output and returns the row count. Otherwise writes rows [startRow, startRow + rows) of the
// bitmap as packed 4-bit rows, each pixel mapped to the nearest of the 16 colours.
int getDibBits(DcHandle dc, BitmapHandle bitmap, int startRow, int rows, void* bits,
               BitmapInfo* info);
int stretchDibBits(DcHandle dc, int x, int y, int width, int height, int sourceX, int sourceY,
                   int sourceWidth, int sourceHeight, const void* bits, const BitmapInfo* info,
                   unsigned rop);

}  // namespace platform
