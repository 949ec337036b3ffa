// 16-colour packed DIBs (header, colour table, nearest-colour rows, bottom-up order, drawing back
// stretched), the clipboard image round trip, and movable memory blocks.
#include "recording_window.h"

#include "platform/clipboard.h"
#include "platform/internal.h"
#include "platform/memory_blocks.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform_test;

BitmapHandle bitmapOf(const QImage& image) {
    BitmapHandle bitmap = createCompatibleBitmap(nullptr, image.width(), image.height());
    bitmap->bitmap = image.convertToFormat(QImage::Format_RGB32);
    return bitmap;
}

int nibble(const std::vector<unsigned char>& rows, int stride, int dibRow, int x) {
    unsigned char byte = rows[static_cast<std::size_t>(dibRow * stride + x / 2)];
    return (x & 1) ? byte & 0xF : byte >> 4;
}

TEST(DibTest, ThePaletteColoursMapExactlyAndOthersToTheNearest) {
    const RgbQuad* palette = standardPalette16();
    const int expectedTable[16][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128},
                                      {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {128, 128, 128},
                                      {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255},
                                      {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(palette[i].red, expectedTable[i][0]) << i;
        EXPECT_EQ(palette[i].green, expectedTable[i][1]) << i;
        EXPECT_EQ(palette[i].blue, expectedTable[i][2]) << i;
    }
    struct Between {
        QRgb colour;
        int index;
    };
    const Between between[] = {
        {qRgb(100, 0, 0), 1},      {qRgb(200, 200, 200), 7}, {qRgb(250, 10, 10), 9},
        {qRgb(60, 60, 60), 0},     {qRgb(0, 0, 200), 12},    {qRgb(150, 150, 150), 8},
        {qRgb(240, 240, 250), 15}, {qRgb(130, 0, 120), 5},   {qRgb(10, 140, 130), 6},
    };
    const int columns = 16 + static_cast<int>(std::size(between));
    // Row 0 (top): the palette then the in-between colours; row 1 (bottom): all black but one.
    QImage image(columns, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int i = 0; i < 16; ++i) image.setPixel(i, 0, qRgb(palette[i].red, palette[i].green, palette[i].blue));
    for (std::size_t i = 0; i < std::size(between); ++i) image.setPixel(16 + static_cast<int>(i), 0, between[i].colour);
    image.setPixel(3, 1, qRgb(255, 255, 255));
    BitmapHandle bitmap = bitmapOf(image);

    BitmapInfo info{};
    ASSERT_EQ(getDibBits(nullptr, bitmap, 0, 2, nullptr, &info), 2);
    const int stride = ((columns * 4 + 31) / 32) * 4;
    EXPECT_EQ(info.header.size, 40u);
    EXPECT_EQ(info.header.width, columns);
    EXPECT_EQ(info.header.height, 2);
    EXPECT_EQ(info.header.bitCount, 4);
    EXPECT_EQ(info.header.planes, 1);
    EXPECT_EQ(info.header.sizeImage, static_cast<std::uint32_t>(stride * 2));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(info.colours[i].green, palette[i].green);

    std::vector<unsigned char> rows(static_cast<std::size_t>(stride * 2), 0xEE);
    ASSERT_EQ(getDibBits(nullptr, bitmap, 0, 2, rows.data(), &info), 2);
    // DIB row 0 is the bottom of the picture.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(nibble(rows, stride, 1, x), x) << "palette colour " << x;
    for (std::size_t i = 0; i < std::size(between); ++i)
        EXPECT_EQ(nibble(rows, stride, 1, 16 + static_cast<int>(i)), between[i].index) << "between " << i;
    EXPECT_EQ(nibble(rows, stride, 0, 3), 15);
    EXPECT_EQ(nibble(rows, stride, 0, 4), 0);
    EXPECT_EQ(rows[static_cast<std::size_t>(stride - 1)], 0) << "row padding is zeroed";

    // One row only, from the middle of the range.
    std::vector<unsigned char> top(static_cast<std::size_t>(stride));
    ASSERT_EQ(getDibBits(nullptr, bitmap, 1, 5, top.data(), &info), 1);
    EXPECT_EQ(nibble(top, stride, 0, 9), 9);

    // Drawn back, stretched twice as wide: the palette colours come back exactly.
    DcHandle memory = createCompatibleDc(nullptr);
    BitmapHandle canvas = createCompatibleBitmap(nullptr, columns * 2, 2);
    ObjectHandle old = selectObject(memory, canvas);
    ASSERT_EQ(stretchDibBits(memory, 0, 0, columns * 2, 2, 0, 0, columns, 2, rows.data(), &info, ropSrcCopy), 2);
    for (int x = 0; x < 16; ++x) {
        QRgb expected = qRgb(palette[x].red, palette[x].green, palette[x].blue);
        EXPECT_EQ(canvas->bitmap.pixel(2 * x, 0), expected) << x;
        EXPECT_EQ(canvas->bitmap.pixel(2 * x + 1, 0), expected) << x;
    }
    EXPECT_EQ(canvas->bitmap.pixel(6, 1), qRgb(255, 255, 255));
    EXPECT_EQ(stretchDibBits(memory, 0, 0, 4, 4, 0, 0, 2, 2, rows.data(), nullptr, ropSrcCopy), 0);
    selectObject(memory, old);
    deleteObject(canvas);
    deleteDc(memory);
    deleteObject(bitmap);
}

TEST(DibTest, ADeviceBitmapTakesTheHeadersSize) {
    BitmapInfoHeader header;
    header.width = 253;
    header.height = 221;
    BitmapHandle bitmap = createDeviceBitmap(nullptr, header);
    int w = 0, h = 0;
    ASSERT_TRUE(bitmapSize(bitmap, w, h));
    EXPECT_EQ(w, 253);
    EXPECT_EQ(h, 221);
    BitmapInfo info{};
    getDibBits(nullptr, bitmap, 0, 0, nullptr, &info);
    EXPECT_EQ(info.header.sizeImage, 128u * 221u) << "253 pixels of 4 bits padded to 128 bytes";
    deleteObject(bitmap);
}

TEST(ClipboardTest, ABitmapPlacedThereComesBackAsTheSameImage) {
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(qRgb(255, 255, 255));
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(4, 2, qRgb(0, 0, 128));
    BitmapHandle bitmap = bitmapOf(picture);
    EXPECT_FALSE(setClipboardBitmap(bitmap)) << "the clipboard is not open";
    ASSERT_TRUE(openClipboard(nullptr));
    EXPECT_FALSE(openClipboard(nullptr)) << "open already";
    ASSERT_TRUE(emptyClipboard());
    ASSERT_TRUE(setClipboardBitmap(bitmap));
    ASSERT_TRUE(closeClipboard());
    EXPECT_FALSE(closeClipboard());
    QImage back = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, picture);
}

TEST(MemoryTest, BlocksAreZeroedSizedAndFreed) {
    MemoryHandle block = globalAlloc(gmemMoveable | gmemZeroInit, 104 + 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(globalSize(block), 168u);
    auto* bytes = static_cast<unsigned char*>(globalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 168; ++i) ASSERT_EQ(bytes[i], 0);
    bytes[167] = 9;
    EXPECT_FALSE(globalUnlock(block)) << "no lock left";
    EXPECT_EQ(static_cast<unsigned char*>(globalLock(block))[167], 9);
    globalUnlock(block);
    EXPECT_EQ(globalFree(block), nullptr);
}

}  // namespace
