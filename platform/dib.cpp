// Device-independent bitmaps: the standard 16-colour table, the conversion of a bitmap to packed
// bottom-up 4-bit rows with nearest-colour mapping, and drawing such rows back, stretched.
#include "platform/core_state.h"

#include <cstring>

namespace platform {

namespace {

// The classic 16 colours in index order.
constexpr RgbQuad palette16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
};

// Compares squared RGB distances, which order colours as the true distances would without a root;
// the largest, 3 * 255 * 255 = 195075, stays far below the starting 1 << 30. Grey 160,160,160 is
// 3072 from both index 7 (192) and index 8 (128), and so becomes 7.
int nearestIndex(QRgb pixel) {
    int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        int dr = r - palette16[i].red, dg = g - palette16[i].green, db = b - palette16[i].blue;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {   // ties keep the lower index
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Rows are padded to whole 32-bit words: 9 pixels of 4 bits are 36 bits, (36 + 31) / 32 = 2 words,
// 8 bytes. The product is taken in long long so that a wide row cannot overflow int.
std::uint32_t rowBytes(int width, int bitCount) {
    return static_cast<std::uint32_t>(((static_cast<long long>(width) * bitCount + 31) / 32) * 4);
}

}  // namespace

const RgbQuad* standardPalette16() { return palette16; }

// Only the dimensions of the header count here; a negative height, which marks top-down rows,
// gives a bitmap of the same positive height.
BitmapHandle createDeviceBitmap(DcHandle dc, const BitmapInfoHeader& header) {
    int height = header.height < 0 ? -header.height : header.height;
    return createCompatibleBitmap(dc, header.width, height);
}

// With null bits this fills the header and colour table and returns the height, so a caller can
// size its buffer from sizeImage before a second call fetches the rows. That second call returns
// the number of rows written, 0 on a bad range.
int getDibBits(DcHandle, BitmapHandle bitmap, int startRow, int rows, void* bits, BitmapInfo* info) {
    if (!bitmap || bitmap->kind != ObjectKind::Bitmap || !info || bitmap->bitmap.isNull()) return 0;
    const QImage& image = bitmap->bitmap;
    int width = image.width();
    int height = image.height();
    BitmapInfoHeader& header = info->header;
    header.size = 40;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = 4;
    header.compression = 0;
    header.sizeImage = rowBytes(width, 4) * static_cast<std::uint32_t>(height);
    header.clrUsed = 16;
    header.clrImportant = 0;
    std::memcpy(info->colours, palette16, sizeof palette16);
    if (!bits) return height;
    if (startRow < 0 || rows <= 0 || startRow >= height) return 0;
    // A request past the top is shortened: height 10, startRow 8 and rows 5 give 2 rows.
    if (startRow + rows > height) rows = height - startRow;
    std::uint32_t stride = rowBytes(width, 4);
    auto* out = static_cast<unsigned char*>(bits);
    QRgb lastPixel = 0;
    // The remembered pixel and index must start as a matching pair, or a leading black pixel would
    // take a wrong index. Runs of one colour then cost a single palette search.
    int lastIndex = nearestIndex(0);
    for (int r = 0; r < rows; ++r) {
        int dibRow = startRow + r;              // 0 is the bottom row
        int y = height - 1 - dibRow;
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* row = out + static_cast<std::size_t>(r) * stride;
        // Pixels are ORed in below, so old buffer contents must go first; this also zeroes the
        // padding.
        std::memset(row, 0, stride);
        for (int x = 0; x < width; ++x) {
            QRgb pixel = line[x] & 0xFFFFFFu;
            if (pixel != lastPixel) {
                lastPixel = pixel;
                lastIndex = nearestIndex(pixel);
            }
            // The left pixel of a pair takes the high four bits: indices 12 and 3 make the byte
            // 0xC3.
            if (x & 1) row[x / 2] |= static_cast<unsigned char>(lastIndex);
            else row[x / 2] |= static_cast<unsigned char>(lastIndex << 4);
        }
    }
    return rows;
}

// Every rejected input yields a null image, which stretchDibBits turns into a return of 0.
QImage imageFromDib(const void* bits, const BitmapInfo* info) {
    if (!bits || !info) return {};
    const BitmapInfoHeader& header = info->header;
    if (header.size < 40 || header.width <= 0 || header.height == 0 || header.compression != 0) return {};
    int bitCount = header.bitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return {};
    int width = header.width;
    bool bottomUp = header.height > 0;
    int height = bottomUp ? header.height : -header.height;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    // A clrUsed of 0 means the full table for the depth: 16 entries at 4 bits, but 256 at 8 bits,
    // which the next check refuses. An 8-bit bitmap must therefore declare its smaller table.
    int colours = bitCount <= 8 ? (header.clrUsed ? static_cast<int>(header.clrUsed) : 1 << bitCount) : 0;
    if (colours > 16 && bitCount <= 8) return {};   // BitmapInfo carries 16 entries
    QRgb table[16] = {};
    for (int i = 0; i < colours && i < 16; ++i)
        table[i] = qRgb(info->colours[i].red, info->colours[i].green, info->colours[i].blue);
    std::uint32_t stride = rowBytes(width, bitCount);
    const auto* in = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = in + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (bitCount) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            case 1: line[x] = table[(row[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: line[x] = table[((x & 1) ? row[x / 2] : row[x / 2] >> 4) & 0xF]; break;
            case 8: line[x] = table[row[x] & 0xF]; break;
            case 24: line[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
            case 32: line[x] = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]); break;
            }
        }
    }
    return image;
}

int stretchDibBits(DcHandle dc, int x, int y, int width, int height, int sourceX, int sourceY,
                   int sourceWidth, int sourceHeight, const void* bits, const BitmapInfo* info,
                   unsigned rop) {
    if (!dc || rop != ropSrcCopy) return 0;
    QImage image = imageFromDib(bits, info);
    if (image.isNull() || width == 0 || height == 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;
    pumpIfDue();
    QPainter* painter = dc->activePainter();
    if (!painter) return 0;
    // The source origin of a bottom-up DIB is its lower-left corner.
    int top = info->header.height > 0 ? image.height() - sourceY - sourceHeight : sourceY;
    // With an image 100 high, sourceY 10 and sourceHeight 20, top is 70.
    QRect from(sourceX, top, sourceWidth, sourceHeight);
    QRect target = QRect(x, y, width, height).normalized();
    QImage block = image.copy(from);
    // A negative width or height mirrors the picture; normalized() has already made the target
    // rectangle positive, so the flip has to be done on the pixels.
    if ((width < 0) || (height < 0)) block = block.mirrored(width < 0, height < 0);
    painter->drawImage(target, block);
    dc->markDirty(target);
    return sourceHeight;
}

}  // namespace platform
