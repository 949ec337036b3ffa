// universal_bench: ns per collision of the universal model against the design's exact
// transport, the same three 30 kV cases on the same chunk streams, and the universal model's
// compound (Ga into SiO2) and stack (Ga into 20 nm of SiO2 on Si) beside its single
// element, timed by the thread's CPU clock; run with --benchmark_enable_random_interleaving=true and repetitions so that
// the two alternate. The global operator new counts its calls while ions are followed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/engine/allocation_count.h"
#include "engine/ion_transport.h"
#include "engine/random_stream.h"
#include "engine/universal/universal_transport.h"

using zephos::bench::allocationCount;
using zephos::bench::countingAllocations;
using zephos::bench::threadSeconds;

namespace {

constexpr int ionsPerIteration = 50;

zephos::SimulationParameters caseParameters(int which) {
    zephos::SimulationParameters p;  // Ga into Si at 30 kV
    if (which == 1) {  // Ga into Au
        p.targetZ = 79;
        p.targetMass = 196.97;
        p.densityGPerCc = 19.3;
    } else if (which == 2) {  // He into Si
        p.ionZ = 2;
        p.ionMass = 4.0026;
    }
    return p;
}

struct Totals {
    double seconds = 0, collisions = 0;
    void report(benchmark::State& state) {
        state.counters["ns_per_collision"] = collisions > 0 ? 1e9 * seconds / collisions : 0;
        state.counters["collisions_per_ion"] =
            collisions / (static_cast<double>(state.iterations()) * ionsPerIteration);
        state.counters["allocations"] = static_cast<double>(allocationCount.exchange(0));
    }
};

void designModel(benchmark::State& state) {
    zephos::IonTransport transport(caseParameters(static_cast<int>(state.range(0))));
    zephos::IonObserver unwatched;
    const std::uint64_t key = zephos::chunkSeedKey(1);
    std::uint64_t chunk = 0;
    Totals totals;
    allocationCount = 0;
    for (auto _ : state) {
        transport.startChunkStream(key, chunk++);
        countingAllocations = true;
        const double start = threadSeconds();
        for (int i = 0; i < ionsPerIteration; ++i) totals.collisions += transport.followIon(unwatched)->collisions;
        const double spent = threadSeconds() - start;
        countingAllocations = false;
        totals.seconds += spent;
        state.SetIterationTime(spent);
    }
    totals.report(state);
}

// Fused silica as data.blk gives it, with aw_data's masses.
zephos::universal::TargetLayer silica(double thicknessNm) {
    zephos::universal::TargetLayer layer;
    layer.elements = {{14, 28.0855, 1.0 / 3}, {8, 15.999, 2.0 / 3}};
    layer.densityGPerCc = 2.2;
    layer.thicknessNm = thicknessNm;
    layer.formula = "SiO2";
    return layer;
}

void universalModel(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const zephos::SimulationParameters p = caseParameters(which > 2 ? 0 : which);
    zephos::universal::UniversalSetup setup;
    setup.ionZ = p.ionZ;
    setup.ionMass = p.ionMass;
    setup.targetZ = p.targetZ;
    setup.targetMass = p.targetMass;
    setup.densityGPerCc = p.densityGPerCc;
    setup.energyKeV = p.beamVoltageKv;
    if (which == 3) setup.layers = {silica(0)};
    if (which == 4) {
        zephos::universal::TargetLayer silicon;
        silicon.elements = {{14, 28.0855, 1.0}};
        silicon.densityGPerCc = 2.34;
        silicon.formula = "Si";
        setup.layers = {silica(20), silicon};
    }
    setup.flight = state.range(1) == 0 ? zephos::universal::FlightChoice::poisson : zephos::universal::FlightChoice::spacing;
    const auto transport = zephos::universal::UniversalTransport::prepare(setup);
    // A layered target's collisions are tallied per element, as zephos-batch tallies them.
    std::vector<std::uint64_t> tally(setup.layers.empty() ? 0 : transport->elementSlots());
    std::uint64_t* const collisionsWith = tally.empty() ? nullptr : tally.data();
    zephos::universal::UniformStream53 stream;
    const std::uint64_t key = zephos::chunkSeedKey(1);
    std::uint64_t chunk = 0;
    Totals totals;
    allocationCount = 0;
    for (auto _ : state) {
        stream.startChunk(key, chunk++);
        countingAllocations = true;
        const double start = threadSeconds();
        for (int i = 0; i < ionsPerIteration; ++i)
            totals.collisions += transport->follow(stream, nullptr, collisionsWith).collisions;
        const double spent = threadSeconds() - start;
        countingAllocations = false;
        totals.seconds += spent;
        state.SetIterationTime(spent);
    }
    totals.report(state);
}

// 0: Ga into Si, 1: Ga into Au, 2: He into Si; the universal model's own 3: Ga into SiO2,
// 4: Ga into 20 nm of SiO2 on Si; its second argument the free flight, 0 poisson (the
// default), 1 spacing.
BENCHMARK(designModel)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(universalModel)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
