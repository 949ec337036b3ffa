// cascade_bench: the universal model's cost of an ion with its cascade against the ion alone,
// on the three 30 kV cases (Ga into Si, Ga into Au, He into Si) and the same chunk streams:
// the ion alone, the quick mode (the ion and its NRT count) and full cascades (every recoil
// followed), each as microseconds an ion by the thread's CPU clock. Run it with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true so that the modes
// alternate on a shared machine, and compare the medians' us_per_ion of one run. The global
// operator new counts its calls while ions are followed: a cascade allocates only while its
// deepest cascade so far grows.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

#include "bench/engine/allocation_count.h"
#include "engine/random_stream.h"
#include "engine/universal/cascade.h"

using zephos::bench::allocationCount;
using zephos::bench::countingAllocations;
using zephos::bench::threadSeconds;

namespace {

using zephos::universal::CascadeMode;

// 0: Ga into Si, 1: Ga into Au, 2: He into Si, at 30 keV, with the shipped masses.
zephos::universal::UniversalSetup caseSetup(int which) {
    zephos::universal::UniversalSetup s;
    s.ionZ = which == 2 ? 2 : 31;
    s.ionMass = which == 2 ? 4.0026 : 69.723;
    s.targetZ = which == 1 ? 79 : 14;
    s.targetMass = which == 1 ? 196.97 : 28.0855;
    s.densityGPerCc = which == 1 ? 19.3 : 2.33;
    s.energyKeV = 30;
    return s;
}

// Ions an iteration: a full cascade of Ga costs some thousand ions alone.
int ionsPerIteration(int which, CascadeMode mode) {
    if (mode != CascadeMode::full) return 200;
    return which == 2 ? 20 : 2;
}

void ion(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const auto mode = static_cast<CascadeMode>(state.range(1));
    const zephos::universal::UniversalSetup setup = caseSetup(which);
    const auto alone = zephos::universal::UniversalTransport::prepare(setup);
    std::optional<zephos::universal::CascadeTransport> cascade;
    if (mode != CascadeMode::none) {
        cascade = zephos::universal::CascadeTransport::prepare(setup, mode, zephos::universal::AtomEnergies::fromTables());
    }
    if (!alone || (mode != CascadeMode::none && !cascade)) {
        state.SkipWithError("the case cannot be prepared");
        return;
    }
    zephos::universal::CascadeTally tally = cascade ? cascade->emptyTally() : zephos::universal::CascadeTally{};
    zephos::universal::UniformStream53 stream;
    const std::uint64_t key = zephos::chunkSeedKey(1);
    const int ions = ionsPerIteration(which, mode);
    std::uint64_t chunk = 0;
    double seconds = 0;
    allocationCount = 0;
    for (auto _ : state) {
        stream.startChunk(key, chunk++);
        countingAllocations = true;
        const double start = threadSeconds();
        for (int i = 0; i < ions; ++i) {
            if (cascade) {
                benchmark::DoNotOptimize(cascade->follow(stream, tally));
            } else {
                benchmark::DoNotOptimize(alone->follow(stream));
            }
        }
        const double spent = threadSeconds() - start;
        countingAllocations = false;
        seconds += spent;
        state.SetIterationTime(spent);
    }
    const double followed = static_cast<double>(state.iterations()) * ions;
    state.counters["us_per_ion"] = followed > 0 ? 1e6 * seconds / followed : 0;
    state.counters["recoils_per_ion"] = followed > 0 ? static_cast<double>(tally.recoils) / followed : 0;
    state.counters["allocations"] = static_cast<double>(allocationCount.exchange(0));
}

// The case (0 Ga into Si, 1 Ga into Au, 2 He into Si), then the mode (0 the ion alone,
// 1 quick, 2 full).
BENCHMARK(ion)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
