// The bitmap and clipboard classes and the Copy command. Copy draws nothing into the window:
// unlike Save As and Print it keeps the screen's own colours.
#include "picture/clipboard_copy.h"
#include "platform/clipboard.h"
#include "platform/windows.h"

#include <cstdlib>
#include <memory>

namespace zephos {

TDDBBitmap::TDDBBitmap(platform::WindowHandle window) {
    platform::Rect rect;
    platform::getClientRect(window, rect);
    width = std::abs(rect.right - rect.left);
    height = std::abs(rect.bottom - rect.top) - pictureTop;
    Create();
}

TDDBBitmap::~TDDBBitmap() { Destroy(); }

int TDDBBitmap::Create() {
    platform::DcHandle screen = platform::getDc(nullptr);
    memoryDC = platform::createCompatibleDc(screen);
    platform::setMapMode(memoryDC, platform::getMapMode(screen));
    bitmap = platform::createCompatibleBitmap(screen, width, height);
    if (bitmap != nullptr) {
        previousBitmap = platform::selectObject(memoryDC, bitmap);
        platform::releaseDc(nullptr, screen);
        return 1;
    }
    platform::releaseDc(nullptr, screen);
    return 0;
}

void TDDBBitmap::Destroy() {
    if (memoryDC != nullptr) {
        platform::deleteDc(memoryDC);
        memoryDC = nullptr;
    }
    if (bitmap != nullptr) {
        platform::deleteObject(bitmap);
        bitmap = nullptr;
    }
}

int TDDBBitmap::CopyFromWindow(platform::WindowHandle window) {
    platform::DcHandle windowDc = platform::getDc(window);
    platform::setStretchBltMode(memoryDC, platform::stretchColourOnColour);
    const bool copied = platform::stretchBlt(memoryDC, 0, 0, width, height, windowDc, 0,
                                             pictureTop, width, height, platform::ropSrcCopy);
    platform::releaseDc(window, windowDc);
    return copied ? 1 : 0;
}

int TZoomBitmap::CopyAndDetach(platform::WindowHandle window) {
    const int copied = CopyFromWindow(window);
    // Out of the memory context first: a bitmap still selected there cannot change owners.
    if (bitmap != nullptr && memoryDC != nullptr) {
        platform::selectObject(memoryDC, previousBitmap);
    }
    detachedBitmap = bitmap;
    bitmap = nullptr;
    return copied;
}

bool TDDBClipboard::PutBitmap(platform::BitmapHandle bitmap) {
    if (!platform::openClipboard(ownerWindow)) {
        return false;
    }
    platform::emptyClipboard();
    const bool placed = bitmap != nullptr && platform::setClipboardBitmap(bitmap);
    platform::closeClipboard();
    return placed;
}

void copyPicture(platform::WindowHandle window, WindowState& state, ScreenSize screen) {
    if (!checkWindowOnScreen(window, screen)) {
        return;
    }
    state.skipNextPaint = true;
    auto clipboard = std::make_unique<TDDBClipboard>(window);
    auto picture = std::make_unique<TZoomBitmap>(window);
    picture->CopyAndDetach(window);
    if (!clipboard->PutBitmap(picture->GetDetachedBitmap())) {
        // Nobody took it: it is still the program's to give back.
        platform::deleteObject(picture->GetDetachedBitmap());
    }
    clipboard.reset();
    picture.reset();
    state.skipNextPaint = false;
}

}  // namespace zephos
