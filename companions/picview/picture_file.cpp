// BMP: the 14-byte file header, an info header of one of the known sizes, and for
// uncompressed rows the check that every row is in the file. PNG: the signature, IHDR first,
// every chunk whole with its CRC right, IEND last. Then Qt's decoder, told the format.
#include "companions/picview/picture_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <array>

namespace zephos {
namespace {

std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t be32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

bool sizeAllowed(std::int64_t w, std::int64_t h, std::string& why) {
    if (w < 1 || h < 1) {
        why = "the picture claims a size of " + std::to_string(w) + " x " + std::to_string(h) +
              " pixels";
        return false;
    }
    if (w > pictureSideLimit || h > pictureSideLimit || w * h > picturePixelLimit) {
        why = "the picture claims " + std::to_string(w) + " x " + std::to_string(h) +
              " pixels, more than this viewer shows";
        return false;
    }
    return true;
}

bool checkBmp(std::string_view b, PictureHeader& h, std::string& why) {
    h.format = PictureFormat::bmp;
    if (b.size() < 26) {
        why = "the file ends inside its BMP header";
        return false;
    }
    const std::uint32_t offBits = le32(b, 10);
    const std::uint32_t infoSize = le32(b, 14);
    std::int64_t width = 0, height = 0;
    int planes = 0, bits = 0;
    std::uint32_t compression = 0, colours = 0;
    if (infoSize == 12) {   // the OS/2 core header: 16-bit sides
        width = le16(b, 18);
        height = le16(b, 20);
        planes = le16(b, 22);
        bits = le16(b, 24);
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 ||
               infoSize == 108 || infoSize == 124) {
        if (b.size() < 14 + std::size_t{40}) {
            why = "the file ends inside its BMP header";
            return false;
        }
        width = static_cast<std::int32_t>(le32(b, 18));
        height = static_cast<std::int32_t>(le32(b, 22));
        if (height < 0) height = -height;   // rows stored top down
        planes = le16(b, 26);
        bits = le16(b, 28);
        compression = le32(b, 30);
        colours = le32(b, 46);
    } else {
        why = "the BMP header has an unknown size (" + std::to_string(infoSize) + " bytes)";
        return false;
    }
    if (14 + std::size_t{infoSize} > b.size()) {
        why = "the file ends inside its BMP header";
        return false;
    }
    if (planes != 1) {
        why = "the BMP header is damaged (" + std::to_string(planes) + " planes)";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        why = "the BMP header gives " + std::to_string(bits) + " bits per pixel";
        return false;
    }
    if (!sizeAllowed(width, height, why)) return false;
    if (offBits < 14 + infoSize || offBits > b.size()) {
        why = "the BMP header points past the end of the file for the pixels";
        return false;
    }
    // Uncompressed (0) and bit-field (3) rows: each padded to 4 bytes, all in the file.
    if (compression == 0 || compression == 3) {
        const std::int64_t stride = ((width * bits + 31) / 32) * 4;
        if (static_cast<std::int64_t>(offBits) + stride * height >
            static_cast<std::int64_t>(b.size())) {
            why = "the file ends before its last pixel row (" + std::to_string(b.size()) +
                  " bytes, " + std::to_string(offBits + stride * height) + " needed)";
            return false;
        }
    } else if (compression != 1 && compression != 2) {
        why = "the BMP's compression (" + std::to_string(compression) + ") is not one this viewer reads";
        return false;
    }
    h.width = width;
    h.height = height;
    h.bitsPerPixel = bits;
    h.depthText = std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " per pixel";
    if (bits <= 8) {
        const std::uint32_t used = colours != 0 && colours < (1u << bits) ? colours : (1u << bits);
        h.depthText += ", " + std::to_string(used) + " colours";
    }
    if (compression == 1 || compression == 2) h.depthText += ", run-length compressed";
    return true;
}

std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool checkPng(std::string_view b, PictureHeader& h, std::string& why) {
    h.format = PictureFormat::png;
    std::size_t at = 8;
    bool first = true;
    for (;;) {
        if (at + 12 > b.size()) {
            why = "the PNG file is cut short (no end chunk)";
            return false;
        }
        const std::uint32_t length = be32(b, at);
        const std::string_view type = b.substr(at + 4, 4);
        if (length > 0x7FFFFFFFu || at + 12 + std::size_t{length} > b.size()) {
            why = "the PNG file is cut short inside its chunk " + std::string(type);
            return false;
        }
        if (crc32(b.substr(at + 4, 4 + std::size_t{length})) != be32(b, at + 8 + length)) {
            why = "the PNG chunk " + std::string(type) + " is damaged (its check sum is wrong)";
            return false;
        }
        if (first) {
            if (type != "IHDR" || length != 13) {
                why = "the PNG file does not begin with its header chunk";
                return false;
            }
            const std::int64_t w = be32(b, at + 8), hgt = be32(b, at + 12);
            const int depth = static_cast<unsigned char>(b[at + 16]);
            const int colourType = static_cast<unsigned char>(b[at + 17]);
            int channels = 0;
            std::string kind;
            switch (colourType) {
            case 0: channels = 1; kind = "grey"; break;
            case 2: channels = 3; kind = "RGB"; break;
            case 3: channels = 1; kind = "palette"; break;
            case 4: channels = 2; kind = "grey and alpha"; break;
            case 6: channels = 4; kind = "RGBA"; break;
            default:
                why = "the PNG header gives an unknown colour type (" + std::to_string(colourType) + ")";
                return false;
            }
            const bool depthOk = colourType == 0 ? (depth == 1 || depth == 2 || depth == 4 ||
                                                    depth == 8 || depth == 16)
                                 : colourType == 3 ? (depth == 1 || depth == 2 || depth == 4 ||
                                                      depth == 8)
                                                   : (depth == 8 || depth == 16);
            if (!depthOk) {
                why = "the PNG header gives a bit depth of " + std::to_string(depth) +
                      " for " + kind;
                return false;
            }
            if (!sizeAllowed(w, hgt, why)) return false;
            h.width = w;
            h.height = hgt;
            h.bitsPerPixel = depth * channels;
            h.depthText = std::to_string(depth) + "-bit " + kind;
            if (colourType == 3) {
                h.depthText += " (" + std::to_string(1 << depth) + " colours)";
            } else if (channels > 1) {
                h.depthText += " (" + std::to_string(h.bitsPerPixel) + " bits per pixel)";
            }
            first = false;
        }
        at += 12 + std::size_t{length};
        if (type == "IEND") return true;
    }
}

}  // namespace

bool checkPictureBytes(std::string_view bytes, PictureHeader& header, std::string& why) {
    static constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.substr(0, 8) == pngSignature) return checkPng(bytes, header, why);
    if (bytes.substr(0, 2) == "BM") return checkBmp(bytes, header, why);
    why = bytes.empty() ? "the file is empty" : "the file is neither a BMP nor a PNG picture";
    return false;
}

LoadedPicture loadPicture(const QString& path) {
    LoadedPicture result;
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile()) {
        result.error = QStringLiteral("%1 is not a file.").arg(info.fileName());
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1 cannot be read: %2.").arg(info.fileName(), file.errorString());
        return result;
    }
    result.fileBytes = file.size();
    if (result.fileBytes > pictureFileLimit) {
        result.error = QStringLiteral("%1 is larger than this viewer reads (512 MB).").arg(info.fileName());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != result.fileBytes) {
        result.error = QStringLiteral("%1 cannot be read whole: %2.").arg(info.fileName(), file.errorString());
        return result;
    }
    std::string why;
    if (!checkPictureBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                           result.header, why)) {
        result.error = QStringLiteral("%1 cannot be shown: %2.")
                           .arg(info.fileName(), QString::fromStdString(why));
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, result.header.format == PictureFormat::png ? "png" : "bmp");
    reader.setAutoTransform(false);
    reader.setAllocationLimit(1024);   // MB; the pixel limit above keeps within it
    if (!reader.read(&result.image) || result.image.isNull()) {
        result.error = QStringLiteral("%1 cannot be shown: the picture data is damaged (%2).")
                           .arg(info.fileName(), reader.errorString());
        result.image = {};
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zephos
