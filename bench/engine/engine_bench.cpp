// engine_bench: whole runs of the engine (10000 ions at 30 kV, null surface) on three
// cases, and the collision floor in the same program, so that the engine's time per
// collision and the floor's are measured side by side. The global operator new of this
// binary counts its calls while a run is followed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench/engine/collision_floor.h"
#include "bench/engine/allocation_count.h"
#include "engine/plot_run.h"

using zephos::bench::allocationCount;
using zephos::bench::countingAllocations;
using zephos::bench::threadSeconds;

namespace {

using zephos::PlotRun;
using zephos::NullSurface;
using zephos::SimulationParameters;

SimulationParameters caseParameters(int which) {
    SimulationParameters p;  // Ga into Si at 30 kV
    p.ionCount = 10000;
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

// Collision steps of the run's ions: the same seed followed again without a plot (the
// null surface asks no question, so the window's run follows the very same ions).
double collisionStepsOf(const SimulationParameters& parameters) {
    auto transport = std::make_unique<zephos::IonTransport>(parameters);
    transport->startStream(1);
    double steps = 0;
    for (int i = 0; i < parameters.ionCount; ++i) {
        transport->followIon();
        steps += transport->lastCollisionSteps();
    }
    return steps;
}

void engineRun(benchmark::State& state) {
    auto run = std::make_unique<PlotRun>();
    run->setFixedSeed(1);
    NullSurface surface;
    const SimulationParameters parameters = caseParameters(static_cast<int>(state.range(0)));
    const double stepsPerRun = collisionStepsOf(parameters);
    double ions = 0, collisions = 0, steps = 0, nsPerCollision = 0, nsPerStep = 0;
    double allocationsPerRun = 0;
    for (auto _ : state) {
        SimulationParameters p = parameters;
        run->prepareRun(surface, p);
        allocationCount = 0;
        countingAllocations = true;
        const double start = threadSeconds();
        run->runTrajectories(surface, p, parameters);
        const double seconds = threadSeconds() - start;
        countingAllocations = false;
        state.SetIterationTime(seconds);
        const auto& r = run->statistics();
        ions += static_cast<double>(r.ions);
        collisions += static_cast<double>(r.collisions);
        steps += stepsPerRun;
        nsPerCollision += seconds * 1e9 / static_cast<double>(r.collisions);
        nsPerStep += seconds * 1e9 / stepsPerRun;
        allocationsPerRun += static_cast<double>(allocationCount.load());
        benchmark::DoNotOptimize(run->statistics());
    }
    using benchmark::Counter;
    state.counters["ions/s"] = Counter(ions, Counter::kIsRate);
    state.counters["collisions/s"] = Counter(collisions, Counter::kIsRate);
    state.counters["nsPerCollision"] = Counter(nsPerCollision, Counter::kAvgIterations);
    state.counters["collisionsPerIon"] = Counter(collisions / ions);
    // Every pass of the loop makes a collision step, also the uncounted ones; the floor's
    // collision is one such step.
    state.counters["nsPerStep"] = Counter(nsPerStep, Counter::kAvgIterations);
    state.counters["stepsPerIon"] = Counter(steps / ions);
    state.counters["allocationsPerRun"] = Counter(allocationsPerRun, Counter::kAvgIterations);
}
BENCHMARK(engineRun)
    ->ArgName("case")  // 0 Ga->Si, 1 Ga->Au, 2 He->Si
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void collisionFloor(benchmark::State& state) {
    zephos::bench::CollisionFloor floor;
    const long perIteration = 1000000;
    double nsPerCollision = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        benchmark::DoNotOptimize(floor.run(perIteration));
        const double seconds = threadSeconds() - start;
        state.SetIterationTime(seconds);
        nsPerCollision += seconds * 1e9 / static_cast<double>(perIteration);
    }
    using benchmark::Counter;
    const double collisions = static_cast<double>(perIteration) * state.iterations();
    state.counters["collisions/s"] = Counter(collisions, Counter::kIsRate);
    state.counters["nsPerCollision"] = Counter(nsPerCollision, Counter::kAvgIterations);
}
BENCHMARK(collisionFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
