// A million short coloured 1-pixel lines through a window device context: a pen held for many
// lines, a pen made per line, and a context plus pen per line (the trajectory plot's pattern),
// each with the window shown (presents about 60 times a second) and hidden (no presents); and
// the cost of an Escape poll.
#include "platform/drawing.h"
#include "platform/test_hooks.h"
#include "platform/windows.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace platform;

struct Segment {
    int x0, y0, x1, y1;
    ColourRef colour;
};

// A trajectory-like random walk of short segments (each starts where the last ended), coloured
// as the plot colours flights, reflected at the edges of a 1200 x 800 client area.
std::vector<Segment> makeSegments() {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> step(-8, 8), shade(0, 255);
    std::vector<Segment> segments(4096);
    int x = 600, y = 400;
    for (Segment& s : segments) {
        int nx = x + step(random), ny = y + step(random);
        if (nx < 20 || nx > 1150) nx = x - (nx - x);
        if (ny < 20 || ny > 750) ny = y - (ny - y);
        s = {x, y, nx, ny, rgb(shade(random), 0, 0)};
        x = nx;
        y = ny;
    }
    return segments;
}

const std::vector<Segment>& segments() {
    static const std::vector<Segment> table = makeSegments();
    return table;
}

std::intptr_t benchProc(WindowHandle window, const Message& message) {
    return defWindowProc(window, message);
}

WindowHandle benchWindow(bool shown) {
    static bool registered = false;
    if (!registered) {
        WindowClass wc;
        wc.procedure = benchProc;
        wc.className = "ZephosBench";
        registerClass(wc);
        registered = true;
    }
    WindowHandle window = createWindow(0, "ZephosBench", "bench", wsOverlappedWindow, 0, 0, 1200, 800, nullptr,
                                       0, nullptr, nullptr);
    if (shown) showWindow(window, swShow);
    hooks::processEvents();
    return window;
}

void finish(benchmark::State& state, WindowHandle window, long presentsBefore) {
    state.counters["presents"] = static_cast<double>(hooks::presentCount() - presentsBefore);
    destroyWindow(window);
    hooks::processEvents();
}

// One pen per 64 lines, so the colour changes often while the pen is mostly held.
void linesHeldPen(benchmark::State& state) {
    WindowHandle window = benchWindow(state.range(0) != 0);
    long presents = hooks::presentCount();
    DcHandle dc = getDc(window);
    const auto& table = segments();
    std::size_t i = 0;
    PenHandle pen = nullptr;
    ObjectHandle old = nullptr;
    for (auto _ : state) {
        const Segment& s = table[i++ & 4095];
        if ((i & 63) == 1) {
            PenHandle next = createPen(PenStyle::Solid, 1, s.colour);
            ObjectHandle previous = selectObject(dc, next);
            if (!old) old = previous;
            if (pen) deleteObject(pen);
            pen = next;
        }
        moveTo(dc, s.x0, s.y0, nullptr);
        lineTo(dc, s.x1, s.y1);
    }
    selectObject(dc, old);
    deleteObject(pen);
    releaseDc(window, dc);
    finish(state, window, presents);
}

void linesPenPerLine(benchmark::State& state) {
    WindowHandle window = benchWindow(state.range(0) != 0);
    long presents = hooks::presentCount();
    DcHandle dc = getDc(window);
    const auto& table = segments();
    std::size_t i = 0;
    for (auto _ : state) {
        const Segment& s = table[i++ & 4095];
        PenHandle pen = createPen(PenStyle::Solid, 1, s.colour);
        ObjectHandle old = selectObject(dc, pen);
        moveTo(dc, s.x0, s.y0, nullptr);
        lineTo(dc, s.x1, s.y1);
        selectObject(dc, old);
        deleteObject(pen);
    }
    releaseDc(window, dc);
    finish(state, window, presents);
}

void linesContextPerLine(benchmark::State& state) {
    WindowHandle window = benchWindow(state.range(0) != 0);
    long presents = hooks::presentCount();
    const auto& table = segments();
    std::size_t i = 0;
    for (auto _ : state) {
        const Segment& s = table[i++ & 4095];
        DcHandle dc = getDc(window);
        PenHandle pen = createPen(PenStyle::Solid, 1, s.colour);
        ObjectHandle old = selectObject(dc, pen);
        moveTo(dc, s.x0, s.y0, nullptr);
        lineTo(dc, s.x1, s.y1);
        selectObject(dc, old);
        releaseDc(window, dc);
        deleteObject(pen);
    }
    finish(state, window, presents);
}

// Escape polls between presents: what a run pays per collision.
void escapePoll(benchmark::State& state) {
    WindowHandle window = benchWindow(true);
    long presents = hooks::presentCount();
    for (auto _ : state) benchmark::DoNotOptimize(getAsyncKeyState(vkEscape));
    finish(state, window, presents);
}

BENCHMARK(linesHeldPen)->ArgName("shown")->Arg(1)->Arg(0)->Iterations(1000000);
BENCHMARK(linesPenPerLine)->ArgName("shown")->Arg(1)->Arg(0)->Iterations(1000000);
BENCHMARK(linesContextPerLine)->ArgName("shown")->Arg(1)->Arg(0)->Iterations(1000000);
BENCHMARK(escapePoll)->Iterations(1000000);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
