// What a run needs from the window: drawing lines and texts into the client area, the
// client size, the Escape key, the cursor, the yes/no question and the calls into the
// window picture. The window implements it; tests record it; benchmarks use a null one.
#pragma once

#include <cstdint>

namespace zephos {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour red{255, 0, 0};
inline constexpr Colour blue{0, 0, 255};
inline constexpr Colour white{255, 255, 255};
inline constexpr Colour black{0, 0, 0};

struct ClientSize {
    int width = 0;   // pixels, absolute
    int height = 0;
};

// Program-wide window flags that a run reads and writes. The window code reads and
// writes the same record (one engine per program), and refreshes the client size on
// resize, move, paint and capture.
struct WindowState {
    int hasSimulationPicture = 0;  // 0 while the title picture is shown
    int skipNextPaint = 0;         // one-shot: skip one repaint after a modal box
    int clientWidth = 0;
    int clientHeight = 0;
};

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;

    // Invalidates the whole client area with erase and repaints it at once.
    virtual void clearAndRepaint() = 0;
    // 1-pixel black line with the default pen; the end point is not drawn.
    virtual void drawLine(int x0, int y0, int x1, int y1) = 0;
    // 1-pixel solid line in the given colour.
    virtual void drawColouredLine(int x0, int y0, int x1, int y1, Colour colour) = 0;
    // Text in the default font, opaque on white, at (x, y) in the given colour.
    virtual void drawText(int x, int y, const char* text, Colour colour) = 0;
    // Absolute size of the client rectangle.
    virtual ClientSize clientSize() = 0;
    // Escape state since the last poll: any non-zero value counts as pressed.
    virtual int pollEscapeKey() = 0;
    // Wait cursor on, keeping the previous one; and the previous cursor back.
    virtual void setWaitCursor() = 0;
    virtual void restoreCursor() = 0;
    // Modal yes/no question with the question icon, owned by the main window; true is Yes.
    virtual bool askYesNo(const char* text, const char* caption) = 0;

    // The window picture. capturePicture refreshes window.clientWidth and clientHeight;
    // restorePicture stretches the capture to the client size held in window.
    virtual void releaseTitlePicture() = 0;
    virtual void releasePicture() = 0;
    virtual void capturePicture(WindowState& window) = 0;
    virtual void restorePicture(const WindowState& window) = 0;
};

// Draws nothing, never sees Escape and answers every question No; for benchmarks and
// the headless runner, and a base for surfaces that watch only some calls. Its client
// size is fixed at construction.
class NullSurface : public DrawingSurface {
public:
    explicit NullSurface(ClientSize size = {640, 480}) : size_(size) {}
    void clearAndRepaint() override {}
    void drawLine(int, int, int, int) override {}
    void drawColouredLine(int, int, int, int, Colour) override {}
    void drawText(int, int, const char*, Colour) override {}
    ClientSize clientSize() override { return size_; }
    int pollEscapeKey() override { return 0; }
    void setWaitCursor() override {}
    void restoreCursor() override {}
    bool askYesNo(const char*, const char*) override { return false; }
    void releaseTitlePicture() override {}
    void releasePicture() override {}
    void capturePicture(WindowState& window) override {
        window.clientWidth = size_.width;
        window.clientHeight = size_.height;
    }
    void restorePicture(const WindowState&) override {}

private:
    ClientSize size_;
};

}  // namespace zephos
