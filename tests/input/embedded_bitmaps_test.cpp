// The bitmaps and the icon embedded in the program: each parsed with a reader of its own
// (4-bit BMP, the standard 16 colours, the size each resource needs), the raised, pressed
// and disabled faces told apart, and the embedded bytes equal to the committed files.
#include "resources/embedded_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zephos {
namespace {

// Each bitmap is decoded into palette indices and then compared with what the program's look
// needs. parseBmp4 checks the headers and the palette before it unpacks a pixel and reports a
// problem as text; load looks a resource up by name and turns such text into a test failure. A
// failed load gives back a Bmp4 without pixels, so the tests that sample pixels must skip empty
// ones. The last test leaves the decoder aside and compares raw bytes with the files on disk.
std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// The top byte is cast before its shift: promoted to int, a value of 128 or more would be shifted
// into the sign bit. The bytes 76 02 00 00 (hex) give 0x276, which is 630.
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A 4-bit, uncompressed, bottom-up BMP, read by hand.
struct Bmp4 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;   // top row first
    // There is no range check, so x and y must lie inside width and height, and the bitmap must
    // have been parsed successfully.
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Empty string on success, else what is wrong.
std::string parseBmp4(const EmbeddedFile& file, Bmp4& out) {
    const unsigned char* b = file.bytes;
    // 14 bytes of file header, 40 of info header and 16 palette entries of 4 bytes make 118. With
    // that many present, the fixed offsets read below cannot run past the end.
    if (file.size < 14 + 40 + 64) return "too short";
    if (b[0] != 'B' || b[1] != 'M') return "no BM signature";
    if (le32(b + 2) != file.size) return "file size field " + std::to_string(le32(b + 2));
    const std::uint32_t bitsOffset = le32(b + 10);
    const unsigned char* h = b + 14;
    if (le32(h) != 40) return "info header size " + std::to_string(le32(h));
    const std::int32_t width = static_cast<std::int32_t>(le32(h + 4));
    const std::int32_t height = static_cast<std::int32_t>(le32(h + 8));
    // A negative height marks a top-down bitmap, which the row flip below would turn upside down,
    // so it is refused together with empty sizes.
    if (width <= 0 || height <= 0) return "not a bottom-up bitmap of positive size";
    if (le16(h + 12) != 1) return "planes";
    if (le16(h + 14) != 4) return "bits per pixel " + std::to_string(le16(h + 14));
    if (le32(h + 16) != 0) return "compressed";
    // Zero stands for the full palette of the bit depth, which is 16 entries at 4 bits, so both
    // values mean the same table.
    const std::uint32_t used = le32(h + 32);
    if (used != 16 && used != 0) return "colours used " + std::to_string(used);

    static const unsigned char standard[16][3] = {
        {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    const unsigned char* palette = h + 40;
    for (int i = 0; i < 16; ++i) {
        // Stored blue, green, red, reserved.
        if (palette[4 * i + 2] != standard[i][0] || palette[4 * i + 1] != standard[i][1] ||
            palette[4 * i] != standard[i][2])
            return "palette entry " + std::to_string(i);
    }
    if (bitsOffset < 14 + 40 + 64) return "pixel data overlaps the colour table";
    // Rows are padded to whole 4-byte units. A width of 253 needs 1012 bits; (1012 + 31) / 32 is
    // 32 units, so a row takes 128 bytes.
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) * 4 + 31) / 32) * 4;
    if (bitsOffset + rowBytes * height > file.size) return "pixel data cut short";

    // The result is filled in only after the last check has passed, so an error leaves the
    // caller's bitmap as it was.
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        // The file stores the bottom row first: with a height of 20, y = 0 reads stored row 19 and
        // y = 19 reads stored row 0.
        const unsigned char* row = b + bitsOffset + rowBytes * (height - 1 - y);
        // Two pixels share a byte, the left one in the high half: 0xF7 gives 15 at even x and 7 at
        // the odd x after it.
        for (int x = 0; x < width; ++x)
            out.pixels[static_cast<std::size_t>(y) * width + x] =
                (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    }
    return "";
}

// Indices into the standard palette that parseBmp4 insists on, which is why plain numbers can be
// compared as colours.
enum : int { black = 0, silver = 7, grey = 8, white = 15 };

struct Expected {
    int width;
    int height;
};

// Eight faces in three states plus the two single pictures give 26 entries. A further embedded
// resource would not fail against this list, but it still has to parse.
std::map<std::string, Expected> expectedResources() {
    std::map<std::string, Expected> out;
    for (const char* state : {"Up", "Dn", "In"}) {
        out[std::string("Gap") + state] = {16, 20};
        out[std::string("Space") + state] = {1280, 20};
        for (const char* button : {"SaveAs", "Print", "Copy", "Ion", "Materi", "ZephosW"})
            out[std::string(button) + state] = {32, 20};
    }
    out["IBMP_1"] = {253, 221};
    out["ICON_1"] = {32, 32};
    return out;
}

// Failures are recorded without ending the test, because a function that returns a value cannot
// use the ASSERT macros.
Bmp4 load(const char* name) {
    Bmp4 bmp;
    const EmbeddedFile* file = findEmbeddedFile(name);
    if (file == nullptr) {
        ADD_FAILURE() << name << " not embedded";
        return bmp;
    }
    std::string error = parseBmp4(*file, bmp);
    if (!error.empty()) ADD_FAILURE() << name << ": " << error;
    return bmp;
}

TEST(EmbeddedBitmaps, EveryResourceIsAFourBitBmpOfItsSize) {
    std::size_t count = 0;
    const EmbeddedFile* files = embeddedFiles(count);
    std::set<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.insert(files[i].name);
        Bmp4 bmp;
        EXPECT_EQ(parseBmp4(files[i], bmp), "") << files[i].name;
    }
    for (const auto& [name, size] : expectedResources()) {
        ASSERT_TRUE(names.count(name)) << name << " is not embedded";
        Bmp4 bmp = load(name.c_str());
        EXPECT_EQ(bmp.width, size.width) << name;
        EXPECT_EQ(bmp.height, size.height) << name;
    }
}

TEST(EmbeddedBitmaps, NamesAreFoundWithoutRegardToCase) {
    const EmbeddedFile* exact = findEmbeddedFile("SaveAsUp");
    ASSERT_NE(exact, nullptr);
    // Pointers are compared, so every spelling has to lead to the very same entry. Further down, a
    // shortened and a lengthened name must find nothing: the whole name counts.
    EXPECT_EQ(findEmbeddedFile("saveasup"), exact);
    EXPECT_EQ(findEmbeddedFile("SAVEASUP"), exact);
    EXPECT_NE(findEmbeddedFile("ibmp_1"), nullptr);
    EXPECT_NE(findEmbeddedFile("Icon_1"), nullptr);
    EXPECT_EQ(findEmbeddedFile("SaveAs"), nullptr);
    EXPECT_EQ(findEmbeddedFile("SaveAsUpX"), nullptr);
    EXPECT_EQ(findEmbeddedFile(""), nullptr);
    EXPECT_EQ(findEmbeddedFile(nullptr), nullptr);
}

// Raised: light top-left edge, black bottom-right. Pressed: black top-left, light bottom-
// right. Disabled: raised, and its picture differs from the enabled one.
TEST(EmbeddedBitmaps, ButtonFacesAreRaisedPressedAndDisabled) {
    for (const char* button : {"Gap", "SaveAs", "Print", "Copy", "Ion", "Materi", "ZephosW",
                               "Space"}) {
        const std::string b = button;
        Bmp4 up = load((b + "Up").c_str());
        Bmp4 dn = load((b + "Dn").c_str());
        Bmp4 in = load((b + "In").c_str());
        // load has already reported the failure, and at() on an empty vector would read outside
        // it.
        if (up.pixels.empty() || dn.pixels.empty() || in.pixels.empty()) continue;
        // These are the last valid indices, not sizes: 31 and 19 for a 32 by 20 button. One pixel
        // is sampled on each edge, none of them a corner, where two edges meet.
        const int w = up.width - 1, h = up.height - 1;
        for (const Bmp4* raised : {&up, &in}) {
            EXPECT_EQ(raised->at(1, 0), white) << b;
            EXPECT_EQ(raised->at(0, h / 2), white) << b;
            EXPECT_EQ(raised->at(w / 2, h), black) << b;
            EXPECT_EQ(raised->at(w, h / 2), black) << b;
        }
        EXPECT_EQ(dn.at(w / 2, 0), black) << b;
        EXPECT_EQ(dn.at(0, h / 2), black) << b;
        EXPECT_EQ(dn.at(w / 2, h), white) << b;
        EXPECT_EQ(dn.at(w, h / 2), white) << b;

        // The command buttons carry a picture: colours beyond the face's, and the
        // disabled one only in the face's greys and white.
        bool plain = b == "Gap" || b == "Space";
        std::set<int> upColours, inColours;
        // Two pixels are left out on every side so that the edges add no colours: a height of 20
        // scans rows 2 to 17.
        for (int y = 2; y < h - 1; ++y)
            for (int x = 2; x < w - 1; ++x) {
                upColours.insert(up.at(x, y));
                inColours.insert(in.at(x, y));
            }
        if (plain) {
            EXPECT_EQ(upColours, std::set<int>{silver}) << b;
            EXPECT_EQ(inColours, std::set<int>{silver}) << b;
        } else {
            EXPECT_GE(upColours.size(), 3u) << b;
            EXPECT_GE(inColours.size(), 2u) << b;
            for (int c : inColours) EXPECT_TRUE(c == silver || c == grey || c == white) << b;
            EXPECT_NE(up.pixels, in.pixels) << b;
        }
    }
}

// The pressed picture is the raised one moved one pixel down and right.
TEST(EmbeddedBitmaps, PressedPictureIsShiftedDownRight) {
    for (const char* button : {"SaveAs", "Print", "Copy", "Ion", "Materi", "ZephosW"}) {
        const std::string b = button;
        Bmp4 up = load((b + "Up").c_str());
        Bmp4 dn = load((b + "Dn").c_str());
        if (up.pixels.empty() || dn.pixels.empty()) continue;
        int differences = 0;
        // The bounds stop one pixel earlier than the inner area, since dn is read one further on:
        // at a height of 20, y ends at 16 and dn is read up to row 17, short of its edge.
        for (int y = 2; y < up.height - 3; ++y)
            for (int x = 2; x < up.width - 3; ++x)
                if (up.at(x, y) != dn.at(x + 1, y + 1)) ++differences;
        EXPECT_EQ(differences, 0) << b;
    }
}

TEST(EmbeddedBitmaps, EmbeddedBytesAreTheCommittedFiles) {
    namespace fs = std::filesystem;
    int compared = 0;
    for (const char* folder : {"bitmaps", "icons"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(ZEPHOS_RESOURCES_DIR) / folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            const EmbeddedFile* file = findEmbeddedFile(entry.path().stem().string().c_str());
            ASSERT_NE(file, nullptr) << entry.path();
            // The sizes must agree before the comparison, which reads bytes.size() bytes from the
            // embedded array and would overrun a shorter one.
            ASSERT_EQ(file->size, bytes.size()) << entry.path();
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file->bytes)) << entry.path();
            ++compared;
        }
    }
    std::size_t count = 0;
    embeddedFiles(count);
    // The loop goes from disk to program only; the count brings out an embedded entry that no
    // committed file stands behind.
    EXPECT_EQ(static_cast<std::size_t>(compared), count);
}

}  // namespace
}  // namespace zephos
