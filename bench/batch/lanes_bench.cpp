// lanes_bench: ns per collision of zephos-batch's lanes engine against the exact engine on
// one thread, in process, for Ga into Si, Ga into Au and He into Si. Every iteration runs
// both on the same ions count and seed, so the ratio is taken under the same machine load.
// The lanes run the kernel zephos-batch would run: ZEPHOS_LANES=avx2 or scalar times the
// narrower ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "engine/lanes/lanes_math.h"

namespace {

using namespace zephos;
using namespace zephos::batch;
using namespace zephos::lanes;

// Seconds and collisions of one run on one thread with the chunk streams.
struct Timed {
    double seconds = 0;
    double collisions = 0;
};

Timed timedRun(std::vector<std::string> args, const char* engine, long long ions) {
    args.insert(args.end(), {"--engine", engine, "--ions", std::to_string(ions)});
    const ParseResult parsed = parseBatchOptions(args);
    if (!parsed.ok) return {-1, 0};
    RunControl control;
    control.threads = 1;
    const auto start = std::chrono::steady_clock::now();
    const BatchResult result = runBatch(parsed.options, 1, control);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, static_cast<double>(result.statistics.collisions)};
}

void lanesAgainstExact(benchmark::State& state, std::vector<std::string> args, long long ions) {
    Timed exact, lanes;
    for (auto _ : state) {
        const Timed a = timedRun(args, "exact", ions);
        const Timed b = timedRun(args, "lanes", ions);
        if (a.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("options refused");
            break;
        }
        exact.seconds += a.seconds;
        exact.collisions += a.collisions;
        lanes.seconds += b.seconds;
        lanes.collisions += b.collisions;
        state.SetIterationTime(a.seconds + b.seconds);
    }
    const double exactNs = exact.seconds * 1e9 / exact.collisions;
    const double lanesNs = lanes.seconds * 1e9 / lanes.collisions;
    state.counters["exact ns/collision"] = exactNs;
    state.counters["lanes ns/collision"] = lanesNs;
    state.counters["speed-up"] = exactNs / lanesNs;
    state.counters["lanes"] = chosenLaneMath().width;
    state.SetLabel(chosenLaneMath().name);
}

BENCHMARK_CAPTURE(lanesAgainstExact, GaIntoSi, std::vector<std::string>{}, 20000)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(lanesAgainstExact, GaIntoAu,
                  std::vector<std::string>{"--z", "79", "--mass", "196.97", "--density", "19.32"}, 40000)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(lanesAgainstExact, HeIntoSi,
                  std::vector<std::string>{"--ion-z", "2", "--ion-mass", "4.0026", "--ion-name", "He"}, 20000)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
