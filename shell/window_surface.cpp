// The main window's drawing surface for a run: a held device context with cached solid
// pens, texts opaque on white, the Escape state, the wait cursor, the question box, and
// the window's picture taken over at each pass, captured at its end and around the question.
#include "shell/window_surface.h"

#include "picture/window_picture.h"
#include "platform/dialogs.h"
#include "platform/drawing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zephos {

namespace {

platform::ColourRef toColourRef(Colour c) { return platform::rgb(c.red, c.green, c.blue); }

// How far below its top a text's cell may reach, with room to spare for any face.
constexpr int textBandHeight = 32;

}  // namespace

WindowSurface::WindowSurface(platform::WindowHandle window, WindowState& state)
    : window_(window), state_(state) {}

WindowSurface::~WindowSurface() {
    releaseContext();
    for (platform::PenHandle& pen : redPens_) {
        if (pen != nullptr) {
            platform::deleteObject(pen);
            pen = nullptr;
        }
    }
    if (otherPen_ != nullptr) {
        platform::deleteObject(otherPen_);
    }
}

platform::DcHandle WindowSurface::context() {
    if (dc_ == nullptr) {
        dc_ = platform::getDc(window_);
        originalPen_ = nullptr;
        selectedPen_ = nullptr;
    }
    return dc_;
}

void WindowSurface::releaseContext() {
    // Whatever happens to the window next is out of the run's hands.
    forgetShownText();
    if (dc_ == nullptr) {
        return;
    }
    if (originalPen_ != nullptr) {
        platform::selectObject(dc_, originalPen_);
        originalPen_ = nullptr;
    }
    platform::releaseDc(window_, dc_);
    dc_ = nullptr;
    selectedPen_ = nullptr;
}

bool WindowSurface::mayCrossShownText(int x0, int y0, int x1, int y1) const {
    // The shown text's band runs from its left end to the window's right edge.
    return shownText_.valid && std::max(y0, y1) >= shownText_.y - 1 &&
           std::min(y0, y1) <= shownText_.y + textBandHeight && std::max(x0, x1) >= shownText_.x - 1;
}

void WindowSurface::line(platform::PenHandle pen, int x0, int y0, int x1, int y1) {
    // A line that may cross the shown text means the text must be drawn again next time.
    if (mayCrossShownText(x0, y0, x1, y1)) {
        forgetShownText();
    }
    platform::DcHandle dc = context();
    if (pen != selectedPen_) {
        platform::ObjectHandle previous = platform::selectObject(dc, pen);
        if (originalPen_ == nullptr) {
            originalPen_ = previous;
        }
        selectedPen_ = pen;
    }
    platform::moveTo(dc, x0, y0, nullptr);
    platform::lineTo(dc, x1, y1);
}

void WindowSurface::beginRun() { refreshClientSize(window_, state_); }

void WindowSurface::beginPass() {
    releaseContext();
    beginSimulationPicture(window_, state_);
    // The flag is set before the repaint, which so treats the band as the run's, not the title's.
    platform::invalidateRect(window_, nullptr, true);
    platform::updateWindow(window_);
    state_.skipNextPaint = false;
}

void WindowSurface::drawLine(int x0, int y0, int x1, int y1) {
    line(platform::getStockObject(platform::StockObject::BlackPen), x0, y0, x1, y1);
}

void WindowSurface::drawColouredLine(int x0, int y0, int x1, int y1, Colour colour) {
    platform::PenHandle pen = nullptr;
    if (colour.green == 0 && colour.blue == 0) {
        platform::PenHandle& cached = redPens_[colour.red];
        if (cached == nullptr) {
            cached = platform::createPen(platform::PenStyle::Solid, 1, toColourRef(colour));
        }
        pen = cached;
    } else {
        if (otherPen_ == nullptr || !(otherColour_ == colour)) {
            if (otherPen_ != nullptr) {
                if (dc_ != nullptr && selectedPen_ == otherPen_) {
                    platform::selectObject(dc_, originalPen_);
                    selectedPen_ = nullptr;
                }
                platform::deleteObject(otherPen_);
            }
            otherPen_ = platform::createPen(platform::PenStyle::Solid, 1, toColourRef(colour));
            otherColour_ = colour;
        }
        pen = otherPen_;
    }
    line(pen, x0, y0, x1, y1);
}

void WindowSurface::drawTrack(const TrackSegment* segments, std::size_t count) {
    if (count == 0) return;
    trackLines_.resize(count);
    // The box of the whole batch against the shown text: a text forgotten without need is only
    // drawn again over its own pixels.
    int top = segments[0].y0, bottom = segments[0].y0, right = segments[0].x0;
    for (std::size_t i = 0; i < count; ++i) {
        const TrackSegment& s = segments[i];
        top = std::min({top, s.y0, s.y1});
        bottom = std::max({bottom, s.y0, s.y1});
        right = std::max({right, s.x0, s.x1});
        trackLines_[i] = {s.x0, s.y0, s.x1, s.y1, toColourRef(s.colour)};
    }
    if (mayCrossShownText(right, top, right, bottom)) {
        forgetShownText();
    }
    platform::queueLines(context(), trackLines_.data(), count);
}

void WindowSurface::drawText(int x, int y, const char* text, Colour colour) {
    const ClientSize size = liveClientSize();
    if (shownText_.valid && shownText_.x == x && shownText_.y == y &&
        shownText_.colour == colour && shownText_.text == text &&
        shownText_.size.width == size.width && shownText_.size.height == size.height) {
        return;   // the very same pixels are there already
    }
    platform::DcHandle dc = context();
    platform::setTextColour(dc, toColourRef(colour));
    platform::textOut(dc, x, y, text, static_cast<int>(std::strlen(text)));
    shownText_.valid = true;
    shownText_.x = x;
    shownText_.y = y;
    shownText_.colour = colour;
    shownText_.text = text;
    shownText_.size = size;
}

ClientSize WindowSurface::clientSize() { return {state_.clientWidth, state_.clientHeight}; }

ClientSize WindowSurface::liveClientSize() const {
    platform::Rect rect;
    platform::getClientRect(window_, rect);
    return {std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top)};
}

int WindowSurface::pollEscapeKey() {
    return static_cast<unsigned short>(platform::getAsyncKeyState(platform::vkEscape));
}

void WindowSurface::showWaitCursor() {
    previousCursor_ = platform::setCursor(platform::loadCursor(platform::StandardCursor::Wait));
}

bool WindowSurface::askRestartAtCoarserScale() {
    releaseContext();
    // The box may cover the plot, and paints while it is up redraw the band from the capture.
    capturePicture(window_, state_);
    const bool yes = platform::messageBox(window_, restartQuestionText, restartQuestionCaption,
                                          platform::mbYesNo | platform::mbIconQuestion) ==
                     platform::idYes;
    if (!yes) {
        restorePicture(state_);
    }
    releasePicture(window_, state_);
    return yes;
}

void WindowSurface::endPass() {
    releaseContext();
    capturePicture(window_, state_);
    platform::setCursor(previousCursor_);
}

}  // namespace zephos
