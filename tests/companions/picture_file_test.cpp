// The bitmap viewer's reading: zephos-batch's own PNG plot and the 16-colour BMP layout of
// the program's Save As shown with their size and depth; damaged files of every kind refused
// with a reason and no picture; the window on a folder that mixes good and damaged files.
#include "companions/picview/picture_file.h"
#include "companions/picview/picview_window.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace zephos {
namespace {

namespace fs = std::filesystem;

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

// A 4-bit, 16-colour BMP as Save As writes it: file header, 40-byte info header, 16 colours,
// bottom-up rows padded to four bytes. Pixel (x, y) has colour index (x + y) % 16; colour i
// is (16 i, 255 - 16 i, 8 i).
std::string sixteenColourBmp(int width, int height) {
    const int stride = ((width * 4 + 31) / 32) * 4;
    std::string b(118 + static_cast<std::size_t>(stride) * height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 118);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, 4);
    put32(b, 34, static_cast<std::uint32_t>(stride * height));
    put32(b, 46, 16);
    for (int i = 0; i < 16; ++i) {
        b[54 + 4 * i] = static_cast<char>(8 * i);
        b[55 + 4 * i] = static_cast<char>(255 - 16 * i);
        b[56 + 4 * i] = static_cast<char>(16 * i);
    }
    for (int y = 0; y < height; ++y) {
        const int stored = height - 1 - y;
        for (int x = 0; x < width; ++x) {
            char& byte = b[118 + static_cast<std::size_t>(stored) * stride + x / 2];
            const int index = (x + y) % 16;
            byte = static_cast<char>((x & 1) ? (byte & 0xF0) | index : (byte & 0x0F) | (index << 4));
        }
    }
    return b;
}

std::string pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes.toStdString();
}

std::uint32_t be32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}

class PictureFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zephos_picview_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    QString write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return QString::fromStdString((dir_ / name).string());
    }
    fs::path dir_;
};

TEST_F(PictureFolder, ShowsZephosBatchsOwnPlotWithItsSizeAndDepth) {
    for (const char* f : {"aw_data", "aro_data", "an_data"})
        fs::copy_file(fs::path(ZEPHOS_DATA_DIR) / f, dir_ / f);
    const std::string command = "cd '" + dir_.string() + "' && '" ZEPHOS_BATCH
                                "' --ions 20 --seed 7 --quiet --png plot.png >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const LoadedPicture p = loadPicture(QString::fromStdString((dir_ / "plot.png").string()));
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.header.format, PictureFormat::png);
    EXPECT_EQ(p.image.width(), p.header.width);
    EXPECT_EQ(p.image.height(), p.header.height);
    EXPECT_GT(p.header.width, 100);
    EXPECT_EQ(p.fileBytes, static_cast<std::int64_t>(fs::file_size(dir_ / "plot.png")));
    EXPECT_FALSE(p.header.depthText.empty());
}

TEST_F(PictureFolder, ShowsASixteenColourBmpPixelForPixel) {
    const LoadedPicture p = loadPicture(write("band.bmp", sixteenColourBmp(37, 9)));
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.header.depthText, "4 bits per pixel, 16 colours");
    EXPECT_EQ(p.header.bitsPerPixel, 4);
    ASSERT_EQ(p.image.size(), QSize(37, 9));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 37; ++x) {
            const int i = (x + y) % 16;
            ASSERT_EQ(p.image.pixelColor(x, y), QColor(16 * i, 255 - 16 * i, 8 * i)) << x << "," << y;
        }
    }
}

TEST_F(PictureFolder, RefusesDamagedFilesWithAReasonAndNoPicture) {
    const std::string bmp = sixteenColourBmp(40, 20);
    const std::string png = pngOf(QImage(30, 20, QImage::Format_RGB32));
    auto with = [](std::string b, std::size_t at, char c) { b[at] = c; return b; };
    auto bmpWith32 = [&](std::size_t at, std::uint32_t v) { std::string b = bmp; put32(b, at, v); return b; };
    auto bmpWith16 = [&](std::size_t at, std::uint16_t v) { std::string b = bmp; put16(b, at, v); return b; };
    // The IDAT chunk's first data byte changed and its CRC made right again: only the
    // decoder can tell.
    std::string badZlib = png;
    {
        std::size_t at = 8;
        while (badZlib.substr(at + 4, 4) != "IDAT") at += 12 + be32(badZlib, at);
        const std::uint32_t length = be32(badZlib, at);
        for (std::uint32_t k = 0; k < length; ++k) badZlib[at + 8 + k] = static_cast<char>(0xFF);
        QByteArray chunk = QByteArray::fromStdString(badZlib.substr(at + 4, 4 + length));
        std::uint32_t crc = 0xFFFFFFFFu;
        for (char ch : chunk) {
            crc ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        crc ^= 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i) badZlib[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* saying;
    } cases[] = {
        {"empty.bmp", "", "empty"},
        {"text.png", "not a picture at all", "neither a BMP nor a PNG"},
        {"header.bmp", bmp.substr(0, 20), "ends inside its BMP header"},
        {"rows.bmp", bmp.substr(0, bmp.size() - 1), "ends before its last pixel row"},
        {"info.bmp", bmpWith32(14, 99), "unknown size"},
        {"planes.bmp", bmpWith16(26, 2), "planes"},
        {"bits.bmp", bmpWith16(28, 7), "7 bits per pixel"},
        {"huge.bmp", bmpWith32(18, 1000000), "more than this viewer shows"},
        {"negative.bmp", bmpWith32(18, 0xFFFFFFF0u), "claims a size"},
        {"offset.bmp", bmpWith32(10, 0x7FFFFFF0u), "points past the end"},
        {"compression.bmp", bmpWith32(30, 9), "compression"},
        {"cut.png", png.substr(0, png.size() - 5), "cut short"},
        {"signature.png", png.substr(0, 8), "cut short"},
        {"crc.png", with(png, 20, static_cast<char>(png[20] ^ 1)), "check sum is wrong"},
        {"zlib.png", badZlib, "picture data is damaged"},
    };
    for (const auto& c : cases) {
        const LoadedPicture p = loadPicture(write(c.name, c.bytes));
        EXPECT_FALSE(p.ok) << c.name;
        EXPECT_TRUE(p.image.isNull()) << c.name;
        EXPECT_TRUE(p.error.startsWith(QString::fromLatin1(c.name))) << c.name;
        EXPECT_TRUE(p.error.contains(QString::fromLatin1(c.saying))) << c.name << ": " << p.error.toStdString();
    }
    fs::create_directory(dir_ / "folder.png");
    EXPECT_TRUE(loadPicture(QString::fromStdString((dir_ / "folder.png").string())).error.contains("not a file"));
}

TEST_F(PictureFolder, TheWindowStepsThroughTheFolderAndShowsADamagedFileAsItsReason) {
    write("a.bmp", sixteenColourBmp(40, 20));
    write("b.png", "damaged");
    write("c.PNG", pngOf(QImage(64, 32, QImage::Format_RGB32)));
    write("notes.txt", "not a picture");
    const QString folder = QString::fromStdString(dir_.string());
    ASSERT_EQ(picturesInFolder(folder).size(), 3);
    // The newest by its time stamp, whatever the names.
    fs::last_write_time(dir_ / "a.bmp", fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_TRUE(newestPicture(folder).endsWith("a.bmp"));

    PictureViewerWindow window;
    window.resize(400, 300);
    window.openFile(newestPicture(folder));
    EXPECT_TRUE(window.picture().ok);
    EXPECT_TRUE(window.statusText().contains("40 x 20 pixels, 4 bits per pixel, 16 colours")) << window.statusText().toStdString();
    EXPECT_TRUE(window.statusText().contains("1 of 3"));
    window.showNext(1);
    EXPECT_FALSE(window.picture().ok);
    EXPECT_TRUE(window.messageText().contains("b.png cannot be shown")) << window.messageText().toStdString();
    window.showNext(1);
    EXPECT_TRUE(window.picture().ok);
    for (ZoomChoice z : {ZoomChoice::fit, ZoomChoice::actual, ZoomChoice::doubled}) {
        window.setZoom(z);
        const char* percent = z == ZoomChoice::doubled ? "200 %" : z == ZoomChoice::actual ? "100 %" : " %";
        EXPECT_TRUE(window.statusText().contains(percent)) << window.statusText().toStdString();
    }
    window.showNext(1);   // round to the first
    EXPECT_TRUE(window.statusText().startsWith("a.bmp"));
    window.showNext(-1);
    EXPECT_TRUE(window.statusText().startsWith("c.PNG"));
    // The shown file deleted: the next step starts again from the folder's first.
    fs::remove(dir_ / "c.PNG");
    window.showNext(1);
    EXPECT_TRUE(window.statusText().startsWith("a.bmp"));
}

}  // namespace
}  // namespace zephos
