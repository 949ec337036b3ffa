// The current position, lineTo with its direct path, drawLines, and queueLines with the line thread
// that draws what it queues: 1-pixel lines written straight into the pixels of a window's screen
// image or a memory DC's bitmap, without a painter. A run draws every ion's path as many short
// segments, so this is the layer's hottest drawing code; the few lines it does not take go to
// drawing.cpp's painter.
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
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {

bool moveTo(DcHandle dc, int x, int y, Point* previous) {
    if (!dc) return false;
    if (previous) *previous = {dc->position.x(), dc->position.y()};
    dc->position = QPoint(x, y);
    return true;
}

namespace {

// Where a DC's direct path writes: the pixels, the drawable bounds in image coordinates and the
// DC's origin in the image.
struct PixelTarget {
    uchar* bits = nullptr;
    qsizetype stride = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
    QPoint origin;
};

// The target of a window or memory DC; false when it has no image to draw into.
bool pixelTarget(DeviceContext* dc, PixelTarget& t) {
    if (dc->kind == DcKind::Window) {
        Window* target = dc->topLevel;
        if (!target) return false;
        if (target->pixelGeneration != core().pixelGeneration) {
            settleQueuedLines();   // bits() may detach the image the line thread draws into
            QImage& screen = target->screen;
            target->pixels = screen.isNull() ? nullptr : screen.bits();
            target->stride = screen.bytesPerLine();
            target->pixelsWidth = screen.width();
            target->pixelsHeight = screen.height();
            target->pixelGeneration = core().pixelGeneration;
        }
        t.bits = target->pixels;
        t.stride = target->stride;
        t.left = std::max(0, dc->clip.left());
        t.top = std::max(0, dc->clip.top());
        t.right = std::min(target->pixelsWidth - 1, dc->clip.right());
        t.bottom = std::min(target->pixelsHeight - 1, dc->clip.bottom());
        t.origin = dc->origin;
    } else {
        QImage* image = dc->targetImage();
        if (!image || image->isNull()) return false;
        t.bits = image->bits();
        t.stride = image->bytesPerLine();
        t.left = 0;
        t.top = 0;
        t.right = image->width() - 1;
        t.bottom = image->height() - 1;
    }
    return t.bits != nullptr;
}

// The bounding box of what a DC's lines changed, in image coordinates; empty while left > right.
struct ChangedArea {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// One line in image coordinates, its end point undrawn, clipped to the target; its clipped span
// joins changed.
inline void plotLine(const PixelTarget& t, int x0, int y0, int x1, int y1, QRgb colour,
                     ChangedArea& changed) {
    const int left = t.left, top = t.top, right = t.right, bottom = t.bottom;
    uchar* const bits = t.bits;
    const qsizetype stride = t.stride;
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
    // The span of the line with its end point, clipped: what a present must show.
    int l = std::max(std::min(x0, x1), left), r = std::min(std::max(x0, x1), right);
    int tp = std::max(std::min(y0, y1), top), b = std::min(std::max(y0, y1), bottom);
    if (l <= r && tp <= b) {
        changed.left = std::min(changed.left, l);
        changed.top = std::min(changed.top, tp);
        changed.right = std::max(changed.right, r);
        changed.bottom = std::max(changed.bottom, b);
    }
}

// For window DCs the changed area joins the area to present; memory bitmaps keep none.
void joinDirty(DeviceContext* dc, const ChangedArea& changed) {
    if (dc->kind != DcKind::Window || changed.left > changed.right) return;
    QRect& dirty = dc->topLevel->dirty;
    if (dirty.isEmpty()) {
        dirty.setCoords(changed.left, changed.top, changed.right, changed.bottom);
    } else {
        dirty.setCoords(std::min(dirty.left(), changed.left), std::min(dirty.top(), changed.top),
                        std::max(dirty.right(), changed.right), std::max(dirty.bottom(), changed.bottom));
    }
}

}  // namespace

bool lineTo(DcHandle dc, int x, int y) {
    if (!dc) return false;
    pumpCounted();
    settleQueuedLines();
    QPoint from = dc->position;
    dc->position = QPoint(x, y);
    const GdiObject* pen = dc->pen ? dc->pen : defaultPen();
    if (pen->penStyle == PenStyle::Null) return true;
    if (dc->kind == DcKind::Printer || pen->penWidth > 1 || dc->mapMode != mmText)
        return drawLineWithPainter(dc, from, QPoint(x, y), pen);
    PixelTarget t;
    if (!pixelTarget(dc, t)) return false;
    if (t.left > t.right || t.top > t.bottom) return true;
    ChangedArea changed;
    plotLine(t, from.x() + t.origin.x(), from.y() + t.origin.y(), x + t.origin.x(), y + t.origin.y(),
             toQRgb(pen->colour), changed);
    joinDirty(dc, changed);
    return true;
}

bool drawLines(DcHandle dc, const ColouredLine* lines, std::size_t count) {
    if (!dc || dc->kind == DcKind::Printer || dc->mapMode != mmText) return false;
    if (count == 0) return true;
    // One look at the clock for the whole batch: a batch is drawn in microseconds.
    pumpIfDue();
    settleQueuedLines();
    dc->position = QPoint(lines[count - 1].x1, lines[count - 1].y1);
    PixelTarget t;
    if (!pixelTarget(dc, t)) return false;
    if (t.left > t.right || t.top > t.bottom) return true;
    const int ox = t.origin.x(), oy = t.origin.y();
    ChangedArea changed;
    for (std::size_t i = 0; i < count; ++i) {
        const ColouredLine& line = lines[i];
        plotLine(t, line.x0 + ox, line.y0 + oy, line.x1 + ox, line.y1 + oy, toQRgb(line.colour), changed);
    }
    joinDirty(dc, changed);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The line thread: queueLines copies lines into a ring and returns; a thread of the layer's own
// draws them in order into the one target they were queued for. Three counters make the hand-over:
// the main thread writes lines and then publishes how many it has written; whoever draws a range
// first claims it (the line thread a few hundred lines at a time, by compare-and-swap on the
// claimed count) and publishes how many are drawn once it is done. Whatever one side wrote before
// publishing a count the other sees once it has read it. When the main thread must see the lines
// drawn (finish), it claims what the line thread has not taken and draws that itself, after the
// range the line thread holds: a line thread kept off the processors by a busy machine then
// delays it by at most one claim. The target and the changed area are touched by the main thread
// only while every written line is claimed and drawn, so they need no lock. During a run a batch
// comes every few tens of microseconds, so the thread waits for the next by spinning; after a
// millisecond without lines it sleeps until woken.
namespace {

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

class LineThread {
public:
    LineThread() : ring_(new ColouredLine[capacity]), thread_([this] { run(); }) {}
    ~LineThread() {
        finish();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    LineThread(const LineThread&) = delete;
    LineThread& operator=(const LineThread&) = delete;

    // Main thread: the lines of one DC's target, queued behind the earlier ones.
    void queue(const PixelTarget& target, Window* topLevel, const ColouredLine* lines, std::size_t count) {
        if (!sameTarget(target, topLevel)) {
            finish();
            target_ = target;
            topLevel_ = topLevel;
        }
        while (count > 0) {
            // A full ring is emptied by drawing what it holds.
            if (written_ - drawn_.load(std::memory_order_acquire) == capacity) finish();
            const std::size_t room = capacity - (written_ - drawn_.load(std::memory_order_acquire));
            const std::size_t n = std::min(room, count);
            const std::size_t at = written_ & (capacity - 1);
            const std::size_t first = std::min(n, capacity - at);   // up to the ring's end
            std::memcpy(&ring_[at], lines, first * sizeof(ColouredLine));
            std::memcpy(&ring_[0], lines + first, (n - first) * sizeof(ColouredLine));
            written_ += n;
            lines += n;
            count -= n;
            publish();
        }
        core().linesQueued = true;
    }

    // Main thread: draws what the line thread has not taken, waits for what it has, and joins
    // what the lines changed to their top-level's area to present.
    void finish() {
        std::size_t from = claimed_.load(std::memory_order_acquire);
        while (from != written_ && !claimed_.compare_exchange_weak(from, written_, std::memory_order_acq_rel)) {
        }
        waitUntilDrawn(from);
        drawRest(from);
    }

    // Main thread: finish, unless the line thread is drawing lines it has taken (false: nothing
    // done); a present can come a little later rather than wait for a thread a busy machine may
    // have put aside.
    bool finishUnlessBusy() {
        std::size_t from = claimed_.load(std::memory_order_acquire);
        if (drawn_.load(std::memory_order_acquire) != from) return false;
        // Fails only when the thread has just taken lines.
        if (from != written_ && !claimed_.compare_exchange_strong(from, written_, std::memory_order_acq_rel)) {
            return false;
        }
        drawRest(from);
        return true;
    }

private:
    static constexpr std::size_t capacity = std::size_t{1} << 15;   // lines; a power of two
    static constexpr std::size_t claimSize = 512;                    // lines the thread takes at once
    static constexpr auto spinBeforeSleep = std::chrono::milliseconds(1);

    std::unique_ptr<ColouredLine[]> ring_;
    std::size_t written_ = 0;                       // main thread's own count
    alignas(64) std::atomic<std::size_t> published_{0};
    alignas(64) std::atomic<std::size_t> claimed_{0};
    alignas(64) std::atomic<std::size_t> drawn_{0};
    std::atomic<bool> sleeping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    // Set by the main thread only while nothing waits to be drawn.
    alignas(64) PixelTarget target_;
    Window* topLevel_ = nullptr;
    alignas(64) ChangedArea changed_;               // joined by whoever drew last
    std::thread thread_;

    bool sameTarget(const PixelTarget& t, const Window* topLevel) const {
        return topLevel == topLevel_ && t.bits == target_.bits && t.stride == target_.stride &&
               t.left == target_.left && t.top == target_.top && t.right == target_.right &&
               t.bottom == target_.bottom && t.origin == target_.origin;
    }

    // Main thread, every line claimed and those before from drawn: draws the rest and joins what
    // the lines changed to their top-level's area to present.
    void drawRest(std::size_t from) {
        if (from != written_) {
            ChangedArea changed = changed_;
            drawRange(from, written_, changed);
            changed_ = changed;
            drawn_.store(written_, std::memory_order_release);
        }
        if (topLevel_ && changed_.left <= changed_.right) {
            QRect& dirty = topLevel_->dirty;
            const QRect area(QPoint(changed_.left, changed_.top), QPoint(changed_.right, changed_.bottom));
            dirty = dirty.isEmpty() ? area : dirty.united(area);
        }
        changed_ = ChangedArea{};
        core().linesQueued = false;
    }

    void drawRange(std::size_t from, std::size_t to, ChangedArea& changed) const {
        const PixelTarget t = target_;
        const int ox = t.origin.x(), oy = t.origin.y();
        for (; from != to; ++from) {
            const ColouredLine& line = ring_[from & (capacity - 1)];
            plotLine(t, line.x0 + ox, line.y0 + oy, line.x1 + ox, line.y1 + oy, toQRgb(line.colour), changed);
        }
    }

    // Main thread: until the lines before upTo are drawn, which the line thread is drawing.
    void waitUntilDrawn(std::size_t upTo) {
        for (unsigned spins = 0; drawn_.load(std::memory_order_acquire) != upTo; ++spins) {
            if (spins < 4096) {
                spinPause();
            } else {
                std::this_thread::yield();   // the line thread may wait for a processor
            }
        }
    }

    void publish() {
        // Sequentially consistent against the thread's sleeping_ store and count check: either
        // it sees the new count before it sleeps, or this sees it asleep and wakes it.
        published_.store(written_, std::memory_order_seq_cst);
        if (sleeping_.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(mutex_);
            wake_.notify_one();
        }
    }

    void run() {
        for (;;) {
            std::size_t from = claimed_.load(std::memory_order_acquire);
            const std::size_t upTo = published_.load(std::memory_order_acquire);
            if (from == upTo) {
                if (!waitForLines(upTo)) return;
                continue;
            }
            // The published count may be older than the claimed one the main thread moved on.
            if (upTo - from > capacity) continue;
            const std::size_t to = from + std::min(upTo - from, claimSize);
            if (!claimed_.compare_exchange_strong(from, to, std::memory_order_acq_rel)) continue;
            ChangedArea changed = changed_;
            drawRange(from, to, changed);
            changed_ = changed;
            drawn_.store(to, std::memory_order_release);
        }
    }

    // Until lines beyond seen are published (true) or the thread is to stop (false).
    bool waitForLines(std::size_t seen) {
        auto since = std::chrono::steady_clock::now();
        for (unsigned spins = 1;; ++spins) {
            if (published_.load(std::memory_order_acquire) != seen) return true;
            spinPause();
            if ((spins & 1023u) == 0 && std::chrono::steady_clock::now() - since >= spinBeforeSleep) break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        sleeping_.store(true, std::memory_order_seq_cst);
        wake_.wait(lock, [&] { return stop_ || published_.load(std::memory_order_seq_cst) != seen; });
        sleeping_.store(false, std::memory_order_relaxed);
        return !stop_;
    }
};

LineThread* lineThread = nullptr;

}  // namespace

bool queueLines(DcHandle dc, const ColouredLine* lines, std::size_t count) {
    if (!dc || dc->kind != DcKind::Window || dc->mapMode != mmText) return drawLines(dc, lines, count);
    if (count == 0) return true;
    pumpIfDue();
    dc->position = QPoint(lines[count - 1].x1, lines[count - 1].y1);
    PixelTarget t;
    if (!pixelTarget(dc, t)) return false;
    if (t.left > t.right || t.top > t.bottom) return true;
    if (!lineThread) lineThread = new LineThread;
    lineThread->queue(t, dc->topLevel, lines, count);
    return true;
}

void finishQueuedLines() {
    if (lineThread) lineThread->finish();
}

bool finishQueuedLinesUnlessBusy() {
    return !lineThread || lineThread->finishUnlessBusy();
}

void stopLineThread() {
    delete lineThread;
    lineThread = nullptr;
}

}  // namespace platform
