// The bitmap viewer's reading of a picture file: the BMP or PNG header checked and
// described (size, colour depth) from the file's own bytes, the whole file checked for the
// damage a decoder might pass over (pixel rows cut short, a PNG chunk cut or corrupted), and
// only then the pixels decoded.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace zephos {

enum class PictureFormat { bmp, png };

struct PictureHeader {
    PictureFormat format = PictureFormat::bmp;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitsPerPixel = 0;
    std::string depthText;   // "4 bits per pixel, 16 colours", "8-bit RGBA (32 bits per pixel)"
};

// Larger pictures are refused before any decoding (a damaged header easily claims billions of
// pixels).
inline constexpr std::int64_t pictureSideLimit = 32768;
inline constexpr std::int64_t picturePixelLimit = 100'000'000;

// Checks the whole file's bytes; on a refusal why says what is wrong, for the user.
bool checkPictureBytes(std::string_view bytes, PictureHeader& header, std::string& why);

struct LoadedPicture {
    bool ok = false;
    QString error;            // why the file is refused, for the user
    PictureHeader header;
    std::int64_t fileBytes = 0;
    QImage image;
};

// Reads, checks and decodes the file at path. Files larger than the limit are refused unread.
inline constexpr std::int64_t pictureFileLimit = 512ll * 1024 * 1024;
LoadedPicture loadPicture(const QString& path);

}  // namespace zephos
