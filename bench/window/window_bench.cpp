// A default run of 10000 ions drawn live in the main window, against the engine alone on a
// surface that draws nothing, with the same seed: the cost of live drawing. Headless (offscreen)
// unless QT_QPA_PLATFORM names another platform; window_bench_xvfb.sh runs it on a virtual X
// server (xcb), where every present goes to a real server as a user's would. Each result is
// labelled with the platform it ran on.
#include "engine/engine.h"
#include "platform/test_driver.h"
#include "platform/windows.h"
#include "resources/templates.h"
#include "shell/main_window.h"
#include "shell/program_state.h"
#include "shell/window_surface.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr int benchSeed = 1234;
constexpr int benchIons = 10000;

std::string platformLabel;

void setUpRun(zephos::Engine& engine) {
    engine.fixedSeed = benchSeed;
    engine.parameters.ionCount = benchIons;
    engine.parameterSnapshot = engine.parameters;
}

void reportCounters(benchmark::State& state, const zephos::Engine& engine) {
    state.counters["ions/s"] =
        benchmark::Counter(static_cast<double>(benchIons), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["collisions/ion"] =
        static_cast<double>(engine.statistics.collisionCount) / benchIons;
    state.SetLabel(platformLabel);
}

// The main window shown and its first paint presented before anything is timed (on a real
// server it is mapped and exposed only after a few rounds of events).
void settleWindows() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    long presents = platform::hooks::presentCount();
    while (std::chrono::steady_clock::now() < until) {
        platform::hooks::processEvents();
        platform::Message message;
        for (int guard = 0; guard < 1000 && platform::peekMessage(message, true); ++guard)
            platform::dispatchMessage(message);
        if (platform::hooks::presentCount() > presents && platform::hooks::queuedMessageCount() == 0 &&
            !platform::hooks::hasPendingPaint(zephos::programState().mainWindow))
            break;
    }
}

void windowRun(benchmark::State& state) {
    zephos::ProgramState& program = zephos::programState();
    for (auto _ : state) {
        setUpRun(program.engine);
        zephos::WindowSurface surface(program.mainWindow, program.window);
        program.engine.prepareRun(surface);
        program.engine.runTrajectories(surface);
    }
    reportCounters(state, program.engine);
}

void engineAlone(benchmark::State& state) {
    zephos::Engine engine;
    const zephos::WindowState& window = zephos::programState().window;
    for (auto _ : state) {
        setUpRun(engine);
        zephos::NullSurface surface({window.clientWidth, window.clientHeight});
        engine.prepareRun(surface);
        engine.runTrajectories(surface);
    }
    reportCounters(state, engine);
}

BENCHMARK(engineAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(windowRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::Application application(argc, argv);
    // Headless nobody answers: a trajectory leaving the window is let go on (No).
    platform::testing::TestDriver driver;
    driver.setDefaultAnswer(platform::testing::MessageBoxButtons::YesNo, platform::idNo);
    if (!zephos::createProgramWindows(&zephos::programModule(), platform::swShowNormal)) {
        return 1;
    }
    platformLabel = QGuiApplication::platformName().toStdString();
    settleWindows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
