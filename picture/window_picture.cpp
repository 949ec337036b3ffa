// The title picture and the capture of the plot: loading, placing, capturing the band into
// a screen-format bitmap, restoring it stretched, and giving the held contexts back.
#include "picture/window_picture.h"

#include "platform/dialogs.h"
#include "platform/drawing.h"
#include "resources/resource_ids.h"

#include <cstdlib>

namespace zephos {

namespace {

constexpr int titleWidth = 253;
constexpr int titleHeight = 221;

// Into the window context the title holds.
void copyTitle(const TitlePicture& title, platform::Point at) {
    if (title.memoryDC == nullptr || title.windowDC == nullptr) {
        return;
    }
    platform::bitBlt(title.windowDC, at.x, at.y, titleWidth, titleHeight, title.memoryDC, 0, 0,
                     platform::ropSrcCopy);
}

}  // namespace

void refreshClientSize(platform::WindowHandle window, WindowState& state) {
    // A minimised window reports an empty client area, but the layer keeps its screen image
    // at the size it had: the picture (a run's drawing, its capture) keeps that size too.
    if (platform::isIconic(window)) {
        return;
    }
    platform::Rect rect;
    platform::getClientRect(window, rect);
    state.clientWidth = std::abs(rect.right - rect.left);
    state.clientHeight = std::abs(rect.bottom - rect.top);
}

platform::Point titleRedrawPlacement(const WindowState& state) {
    platform::Point at;
    at.x = state.clientWidth >= 255 ? state.clientWidth / 2 - 126 : 0;
    at.y = state.clientHeight >= 223 ? state.clientHeight / 2 - 110 : 0;
    return at;
}

void showTitlePicture(platform::WindowHandle window, WindowState& state) {
    TitlePicture& title = state.picture.title;
    title.bitmap = platform::loadBitmap(platform::getWindowInstance(window), "IBMP_1");
    platform::showWindow(window, platform::swShowNormal);
    platform::updateWindow(window);
    if (platform::isWindowVisible(window)) {
        platform::Rect rect;
        platform::getClientRect(window, rect);
        title.windowDC = platform::getDc(window);
        title.memoryDC = platform::createCompatibleDc(title.windowDC);
        title.previousBitmap = platform::selectObject(title.memoryDC, title.bitmap);
        // The first placement is not clamped.
        copyTitle(title, {rect.right / 2 - 126, rect.bottom / 2 - 110});
    }
    state.hasSimulationPicture = false;
}

void redrawOnMove(platform::WindowHandle window, WindowState& state) {
    refreshClientSize(window, state);
    if (state.hasSimulationPicture) {
        restorePicture(state);
    } else {
        copyTitle(state.picture.title, titleRedrawPlacement(state));
    }
}

void paintMainWindow(platform::WindowHandle window, WindowState& state,
                     platform::WindowHandle toolBar) {
    refreshClientSize(window, state);
    if (state.hasSimulationPicture) {
        if (state.skipNextPaint) {
            // Leaves the update region invalid, so the paint comes again.
            state.skipNextPaint = false;
        } else {
            platform::PaintInfo paint;
            platform::beginPaint(window, paint);
            restorePicture(state);
            platform::endPaint(window, paint);
        }
        if (toolBar != nullptr) {
            for (int id : {toolButton::saveAs, toolButton::print, toolButton::copy}) {
                platform::enableWindow(platform::getDlgItem(toolBar, id), true);
            }
        }
        return;
    }
    const platform::Point at = titleRedrawPlacement(state);
    platform::PaintInfo paint;
    platform::beginPaint(window, paint);
    copyTitle(state.picture.title, at);
    platform::endPaint(window, paint);
}

void capturePicture(platform::WindowHandle window, WindowState& state) {
    WindowPicture& capture = state.picture.capture;
    refreshClientSize(window, state);
    capture.windowDC = platform::getDc(window);
    capture.memoryDC = platform::createCompatibleDc(capture.windowDC);
    capture.bitmap =
        platform::createCompatibleBitmap(capture.windowDC, state.clientWidth, state.clientHeight);
    if (capture.bitmap == nullptr) {
        return;
    }
    capture.previousBitmap = platform::selectObject(capture.memoryDC, capture.bitmap);
    platform::setStretchBltMode(capture.memoryDC, platform::stretchColourOnColour);
    const int bandHeight = state.clientHeight - pictureTop;
    platform::stretchBlt(capture.memoryDC, 0, 0, state.clientWidth, bandHeight, capture.windowDC,
                         0, pictureTop, state.clientWidth, bandHeight, platform::ropSrcCopy);
    capture.capturedWidth = state.clientWidth;
    capture.capturedHeight = state.clientHeight;
}

void restorePicture(const WindowState& state) {
    const WindowPicture& capture = state.picture.capture;
    if (capture.windowDC == nullptr || capture.bitmap == nullptr) {
        return;
    }
    platform::setStretchBltMode(capture.windowDC, platform::stretchColourOnColour);
    platform::stretchBlt(capture.windowDC, 0, pictureTop, state.clientWidth,
                         state.clientHeight - pictureTop, capture.memoryDC, 0, 0,
                         capture.capturedWidth, capture.capturedHeight - pictureTop,
                         platform::ropSrcCopy);
}

void releasePicture(platform::WindowHandle window, WindowState& state) {
    WindowPicture& capture = state.picture.capture;
    if (capture.memoryDC != nullptr) {
        platform::deleteDc(capture.memoryDC);
    }
    if (capture.windowDC != nullptr) {
        platform::releaseDc(window, capture.windowDC);
    }
    if (capture.bitmap != nullptr) {
        platform::deleteObject(capture.bitmap);
    }
    capture = WindowPicture{};
}

void releaseShownPicture(platform::WindowHandle window, WindowState& state) {
    if (state.hasSimulationPicture) {
        releasePicture(window, state);
    } else {
        releaseTitlePicture(window, state);
    }
}

void beginSimulationPicture(platform::WindowHandle window, WindowState& state) {
    releaseShownPicture(window, state);
    state.hasSimulationPicture = true;
}

void releaseTitlePicture(platform::WindowHandle window, WindowState& state) {
    TitlePicture& title = state.picture.title;
    if (title.memoryDC != nullptr) {
        platform::deleteDc(title.memoryDC);
    }
    if (title.windowDC != nullptr) {
        platform::releaseDc(window, title.windowDC);
    }
    if (title.bitmap != nullptr) {
        platform::deleteObject(title.bitmap);
    }
    title = TitlePicture{};
}

}  // namespace zephos
