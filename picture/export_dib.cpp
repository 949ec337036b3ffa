// The on-screen check, the empty-band refusal, and the export DIB: built from the window's
// screen image through a device bitmap and the layer's conversion to 4 bits per pixel, then
// locked, unlocked and freed as Save As and Print need it.
#include "picture/export_dib.h"

#include "platform/dialogs.h"
#include "platform/memory_blocks.h"
#include "platform/windows.h"

#include <cstdlib>
#include <cstring>

namespace zephos {

namespace {

constexpr unsigned messageFlags = platform::mbOk | platform::mbIconError;

struct BandSize {
    int width = 0;
    int height = 0;
};

BandSize bandSize(platform::WindowHandle window) {
    platform::Rect rect;
    platform::getClientRect(window, rect);
    return {std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top) - pictureTop};
}

}  // namespace

std::uint32_t dibRowBytes(int width, int bitCount) {
    return static_cast<std::uint32_t>(((static_cast<long long>(width) * bitCount + 31) / 32) * 4);
}

bool checkWindowOnScreen(platform::WindowHandle window, ScreenSize screen) {
    // Where the window system tells no position (Wayland), the frame's rectangle says nothing
    // about the screen, and no window can be off its screen there.
    if (!platform::windowPositionsKnown()) return true;
    platform::Rect frame;
    platform::getWindowRect(window, frame);
    if (frame.left < 0 || frame.right > screen.width || frame.top < 0 ||
        frame.bottom > screen.height) {
        platform::messageBox(window, "Set the Window inside the screen!", "Warning",
                             messageFlags);
        return false;
    }
    return true;
}

bool checkPictureBandNotEmpty(platform::WindowHandle window) {
    const BandSize band = bandSize(window);
    if (band.width < 1 || band.height < 1) {
        platform::messageBox(window, "The picture is empty!\nEnlarge the Window.", "Warning",
                             messageFlags);
        return false;
    }
    return true;
}

bool buildExportDib(platform::WindowHandle window, PictureState& picture) {
    freeExportDib(picture);
    const BandSize band = bandSize(window);
    const int w = band.width;
    const int h = band.height;
    const std::uint32_t rowBytes = dibRowBytes(w, 4);

    platform::DcHandle screenDc = platform::getDc(window);
    platform::BitmapInfoHeader headerTemplate;
    headerTemplate.size = 40;
    headerTemplate.width = w;
    headerTemplate.height = h;
    headerTemplate.planes = 1;
    headerTemplate.bitCount = 4;
    headerTemplate.compression = 0;
    headerTemplate.sizeImage = rowBytes * static_cast<std::uint32_t>(h);

    platform::BitmapHandle deviceBitmap = platform::createDeviceBitmap(screenDc, headerTemplate);
    ExportDib& dib = picture.exportDib;
    dib.memoryHandle = platform::globalAlloc(
        platform::gmemMoveable | platform::gmemZeroInit,
        exportDibRowsOffset + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(h));
    if (deviceBitmap == nullptr || dib.memoryHandle == nullptr) {
        platform::deleteObject(deviceBitmap);
        platform::releaseDc(window, screenDc);
        freeExportDib(picture);
        return false;
    }
    auto* base = static_cast<unsigned char*>(platform::globalLock(dib.memoryHandle));
    std::memcpy(base, &headerTemplate, sizeof headerTemplate);
    auto* info = reinterpret_cast<platform::BitmapInfo*>(base);
    // Without rows: the conversion fills in the header and its colour table.
    platform::getDibBits(screenDc, deviceBitmap, 0, h, nullptr, info);

    platform::DcHandle memoryDc = platform::createCompatibleDc(screenDc);
    platform::ObjectHandle previous = platform::selectObject(memoryDc, deviceBitmap);
    platform::setStretchBltMode(memoryDc, platform::stretchColourOnColour);
    platform::stretchBlt(memoryDc, 0, 0, w, h, screenDc, 0, pictureTop, w, h,
                         platform::ropSrcCopy);
    platform::getDibBits(screenDc, deviceBitmap, 0, h, base + exportDibRowsOffset, info);

    platform::globalUnlock(dib.memoryHandle);
    platform::selectObject(memoryDc, previous);
    platform::deleteDc(memoryDc);
    platform::deleteObject(deviceBitmap);
    platform::releaseDc(window, screenDc);

    // The window shows the 16-colour rendition until its next repaint brings back the capture.
    base = static_cast<unsigned char*>(platform::globalLock(dib.memoryHandle));
    info = reinterpret_cast<platform::BitmapInfo*>(base);
    platform::DcHandle windowDc = platform::getDc(window);
    platform::setStretchBltMode(windowDc, platform::stretchColourOnColour);
    platform::stretchDibBits(windowDc, 0, pictureTop, w, h, 0, 0, w, h,
                             base + exportDibRowsOffset, info, platform::ropSrcCopy);
    platform::releaseDc(window, windowDc);
    platform::globalUnlock(dib.memoryHandle);
    return true;
}

int lockExportDib(platform::WindowHandle window, PictureState& picture) {
    ExportDib& dib = picture.exportDib;
    if (dib.memoryHandle == nullptr) {
        return 0;
    }
    dib.lockedBase = static_cast<unsigned char*>(platform::globalLock(dib.memoryHandle));
    dib.header = reinterpret_cast<platform::BitmapInfoHeader*>(dib.lockedBase);
    if (dib.header->size != 40) {
        platform::messageBox(window, "Error: Illegal structure size.found in info header",
                             "File Error", messageFlags);
        return 0;
    }
    platform::BitmapInfoHeader& header = *dib.header;
    dib.paletteSize = static_cast<int>(header.clrUsed);
    if (dib.paletteSize == 0 && header.bitCount != 24) {
        dib.paletteSize = 1 << header.bitCount;
    }
    if (header.clrUsed == 0) {
        header.clrUsed = static_cast<std::uint32_t>(dib.paletteSize);
    }
    if (header.sizeImage == 0) {
        header.sizeImage = dibRowBytes(header.width, header.bitCount) *
                           static_cast<std::uint32_t>(header.height);
    }
    dib.colorTable = reinterpret_cast<platform::RgbQuad*>(dib.lockedBase + sizeof header);
    const BmpFileHeader& file = picture.fileHeader;
    dib.bits = file.offBits != 0
                   ? dib.lockedBase + file.offBits - sizeof(BmpFileHeader)
                   : reinterpret_cast<unsigned char*>(dib.colorTable + dib.paletteSize);
    return 1;
}

void unlockExportDib(PictureState& picture) {
    ExportDib& dib = picture.exportDib;
    if (dib.memoryHandle != nullptr && dib.lockedBase != nullptr) {
        platform::globalUnlock(dib.memoryHandle);
    }
    dib.lockedBase = nullptr;
    dib.header = nullptr;
    dib.colorTable = nullptr;
    dib.bits = nullptr;
}

void freeExportDib(PictureState& picture) {
    ExportDib& dib = picture.exportDib;
    if (dib.memoryHandle != nullptr) {
        platform::globalFree(dib.memoryHandle);
        dib = ExportDib{};
    }
    picture.fileHeader = BmpFileHeader{};
}

}  // namespace zephos
