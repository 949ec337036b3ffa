// The current position and lineTo with its direct path: a 1-pixel line written straight into the
// pixels of a window's screen image or a memory DC's bitmap, without a painter. A run draws
// every ion's path as many short segments, so this is the layer's hottest drawing code; the
// few lines it does not take go to drawing.cpp's painter.
//
// Invariants it keeps. It draws exactly the pixels of the classic 1-pixel pen: Bresenham steps
// from the start point, the end point itself left undrawn, and nothing outside the DC's clip
// (window DCs: their window's area of the top-level's image) or the image. The pixel address of a
// top-level's image is looked up again whenever the layer's pixelGeneration has moved, which it
// does when an image is reallocated and after every event pump, so a cached address is never used
// stale. For window DCs the changed span, clipped, joins the top-level's dirty rectangle, so the
// throttled present shows it; memory bitmaps keep no dirty area. It takes only a visible pen of
// width 1 in the text mapping mode on a window or memory DC; a printer, a wider pen or another
// mapping mode draws through the painter.
#include "platform/core_state.h"

#include <algorithm>

namespace platform {

bool moveTo(DcHandle dc, int x, int y, Point* previous) {
    if (!dc) return false;
    if (previous) *previous = {dc->position.x(), dc->position.y()};
    dc->position = QPoint(x, y);
    return true;
}

bool lineTo(DcHandle dc, int x, int y) {
    if (!dc) return false;
    pumpCounted();
    QPoint from = dc->position;
    dc->position = QPoint(x, y);
    const GdiObject* pen = dc->pen ? dc->pen : defaultPen();
    if (pen->penStyle == PenStyle::Null) return true;
    if (dc->kind == DcKind::Printer || pen->penWidth > 1 || dc->mapMode != mmText)
        return drawLineWithPainter(dc, from, QPoint(x, y), pen);
    uchar* bits;
    qsizetype stride;
    int left, top, right, bottom;
    if (dc->kind == DcKind::Window) {
        Window* target = dc->topLevel;
        if (!target) return false;
        if (target->pixelGeneration != core().pixelGeneration) {
            QImage& screen = target->screen;
            target->pixels = screen.isNull() ? nullptr : screen.bits();
            target->stride = screen.bytesPerLine();
            target->pixelsWidth = screen.width();
            target->pixelsHeight = screen.height();
            target->pixelGeneration = core().pixelGeneration;
        }
        bits = target->pixels;
        stride = target->stride;
        left = std::max(0, dc->clip.left());
        top = std::max(0, dc->clip.top());
        right = std::min(target->pixelsWidth - 1, dc->clip.right());
        bottom = std::min(target->pixelsHeight - 1, dc->clip.bottom());
    } else {
        QImage* image = dc->targetImage();
        if (!image || image->isNull()) return false;
        bits = image->bits();
        stride = image->bytesPerLine();
        left = 0;
        top = 0;
        right = image->width() - 1;
        bottom = image->height() - 1;
    }
    if (!bits || left > right || top > bottom) return bits != nullptr;
    QPoint origin = dc->kind == DcKind::Window ? dc->origin : QPoint();
    int x0 = from.x() + origin.x(), y0 = from.y() + origin.y();
    int x1 = x + origin.x(), y1 = y + origin.y();
    QRgb colour = toQRgb(pen->colour);
    int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    int dy = y1 > y0 ? y0 - y1 : y1 - y0;   // negative
    int sx = x0 < x1 ? 1 : -1;
    int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    bool inside = x0 >= left && x0 <= right && y0 >= top && y0 <= bottom && x1 >= left &&
                  x1 <= right && y1 >= top && y1 <= bottom;
    int px = x0, py = y0;
    if (inside) {
        while (px != x1 || py != y1) {
            reinterpret_cast<QRgb*>(bits + py * stride)[px] = colour;
            int e2 = 2 * err;
            if (e2 >= dy) { err += dy; px += sx; }
            if (e2 <= dx) { err += dx; py += sy; }
        }
    } else {
        while (px != x1 || py != y1) {
            if (px >= left && px <= right && py >= top && py <= bottom)
                reinterpret_cast<QRgb*>(bits + py * stride)[px] = colour;
            int e2 = 2 * err;
            if (e2 >= dy) { err += dy; px += sx; }
            if (e2 <= dx) { err += dx; py += sy; }
        }
    }
    if (dc->kind == DcKind::Window) {
        // The changed span, clipped, joins the area to present.
        int l = std::max(std::min(x0, x1), left), r = std::min(std::max(x0, x1), right);
        int t = std::max(std::min(y0, y1), top), b = std::min(std::max(y0, y1), bottom);
        if (l <= r && t <= b) {
            QRect& dirty = dc->topLevel->dirty;
            if (dirty.isEmpty()) {
                dirty.setCoords(l, t, r, b);
            } else {
                dirty.setCoords(std::min(dirty.left(), l), std::min(dirty.top(), t),
                                std::max(dirty.right(), r), std::max(dirty.bottom(), b));
            }
        }
    }
    return true;
}

}  // namespace platform
