// A default run of 10000 ions drawn live in the main window, against the engine alone on a
// surface that draws nothing, with the same seed: the cost of live drawing. Headless (offscreen)
// unless QT_QPA_PLATFORM names another platform; window_bench_xvfb.sh runs it on a virtual X
// server (xcb), where every present goes to a real server as a user's would. Each result is
// labelled with the platform it ran on.
#include "engine/plot_run.h"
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

void setUpRun(zephos::PlotRun& run, zephos::SimulationParameters& parameters,
              zephos::SimulationParameters& snapshot) {
    run.setFixedSeed(benchSeed);
    parameters.ionCount = benchIons;
    snapshot = parameters;
}

void reportCounters(benchmark::State& state, const zephos::PlotRun& run) {
    state.counters["ions/s"] =
        benchmark::Counter(static_cast<double>(benchIons), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["collisions/ion"] =
        static_cast<double>(run.statistics().collisions) / benchIons;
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
        setUpRun(program.run, program.parameters, program.parameterSnapshot);
        zephos::WindowSurface surface(program.mainWindow, program.window);
        program.run.prepareRun(surface, program.parameters);
        program.run.runTrajectories(surface, program.parameters, program.parameterSnapshot);
    }
    reportCounters(state, program.run);
}

void engineAlone(benchmark::State& state) {
    zephos::PlotRun run;
    zephos::SimulationParameters parameters, snapshot;
    const zephos::WindowState& window = zephos::programState().window;
    for (auto _ : state) {
        setUpRun(run, parameters, snapshot);
        zephos::NullSurface surface({window.clientWidth, window.clientHeight});
        run.prepareRun(surface, parameters);
        run.runTrajectories(surface, parameters, snapshot);
    }
    reportCounters(state, run);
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
