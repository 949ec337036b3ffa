// A default run of 10000 ions drawn live in the main window (offscreen), against the engine
// alone on a surface that draws nothing, with the same seed: the cost of live drawing.
#include "engine/engine.h"
#include "platform/platform.h"
#include "platform/test_driver.h"
#include "resources/templates.h"
#include "shell/main_window.h"
#include "shell/program_state.h"
#include "shell/window_surface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int benchSeed = 1234;
constexpr int benchIons = 10000;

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
