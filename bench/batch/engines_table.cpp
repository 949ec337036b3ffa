// engines_table: ions per second and ns per collision of zephos-batch's two engines, exact
// and lanes, on one thread and on every core, for Ga into Si, Ga into Au and He into Si at
// 30 keV, 10^5 ions each (--ions N on the command line changes the count). One run a row,
// timed on the wall clock, in process on the batch runner with the chunk streams, as
// zephos-batch --engine E --threads T runs them; ns per collision is the run's wall time
// over its collisions, so on every core it is the machine's throughput, not one core's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "engine/lanes/lanes_math.h"

namespace {

using namespace zephos::batch;

long long ionCount = 100000;

void engineRun(benchmark::State& state, std::vector<std::string> args, const char* engine, bool everyCore) {
    args.insert(args.end(), {"--engine", engine, "--ions", std::to_string(ionCount)});
    const ParseResult parsed = parseBatchOptions(args);
    if (!parsed.ok) {
        state.SkipWithError("options refused");
        return;
    }
    RunControl control;
    const unsigned cores = std::thread::hardware_concurrency();
    control.threads = everyCore ? static_cast<int>(cores > 0 ? cores : 1) : 1;
    double seconds = 0, collisions = 0, ions = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const BatchResult result = runBatch(parsed.options, 1, control);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
        collisions += static_cast<double>(result.statistics.collisions);
        ions += static_cast<double>(ionCount);
    }
    state.counters["threads"] = control.threads;
    state.counters["ions/s"] = ions / seconds;
    state.counters["ns/collision"] = seconds * 1e9 / collisions;
    state.counters["collisions/ion"] = collisions / ions;
    if (std::strcmp(engine, "lanes") == 0) state.SetLabel(zephos::lanes::chosenLaneMath().name);
}

const std::vector<std::string> gaIntoSi{};
const std::vector<std::string> gaIntoAu{"--z", "79", "--mass", "196.97", "--density", "19.32"};
const std::vector<std::string> heIntoSi{"--ion-z", "2", "--ion-mass", "4.0026", "--ion-name", "He"};

#define ENGINE_ROWS(name, args)                                                                                   \
    BENCHMARK_CAPTURE(engineRun, name##_exact_1thread, args, "exact", false)->UseManualTime()->Iterations(1);    \
    BENCHMARK_CAPTURE(engineRun, name##_lanes_1thread, args, "lanes", false)->UseManualTime()->Iterations(1);    \
    BENCHMARK_CAPTURE(engineRun, name##_exact_everyCore, args, "exact", true)->UseManualTime()->Iterations(1);   \
    BENCHMARK_CAPTURE(engineRun, name##_lanes_everyCore, args, "lanes", true)->UseManualTime()->Iterations(1);
ENGINE_ROWS(GaIntoSi, gaIntoSi)
ENGINE_ROWS(GaIntoAu, gaIntoAu)
ENGINE_ROWS(HeIntoSi, heIntoSi)

}  // namespace

int main(int argc, char** argv) {
    // --ions N is ours; everything else goes to Google Benchmark.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ions") == 0 && i + 1 < argc) {
            ionCount = std::atoll(argv[++i]);
            if (ionCount < 1) ionCount = 1;
            continue;
        }
        rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
