// The 4-bit BMP writer of the resource pictures; the bytes are put out by hand, little
// endian, so no image library is needed.
#include "bmp_file.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace zephos::draw {
namespace {

// The standard 16-colour table as red, green, blue, in index order.
constexpr std::uint8_t standardColours[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool writeBmp4(const std::string& path, const PixelCanvas& canvas) {
    const std::uint32_t rowBytes = ((static_cast<std::uint32_t>(canvas.width()) + 7) / 8) * 4;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(canvas.height());
    const std::uint32_t bitsOffset = 14 + 40 + 16 * 4;

    std::vector<std::uint8_t> out;
    out.reserve(bitsOffset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, bitsOffset + imageBytes);  // file size
    put32(out, 0);                        // reserved
    put32(out, bitsOffset);
    put32(out, 40);                       // info header size
    put32(out, static_cast<std::uint32_t>(canvas.width()));
    put32(out, static_cast<std::uint32_t>(canvas.height()));  // positive: bottom-up rows
    put16(out, 1);                        // planes
    put16(out, 4);                        // bits per pixel
    put32(out, 0);                        // no compression
    put32(out, imageBytes);
    put32(out, 2835);                     // 72 dots per inch, in pixels per metre
    put32(out, 2835);
    put32(out, 16);                       // colours used
    put32(out, 16);                       // colours important
    for (const auto& c : standardColours) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    for (int y = canvas.height() - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < canvas.width(); ++x) {
            std::uint8_t index = canvas.at(x, y);
            if (index > 15) return false;   // a clear pixel has no colour to write
            row[x / 2] |= (x % 2 == 0) ? static_cast<std::uint8_t>(index << 4) : index;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

}  // namespace zephos::draw
