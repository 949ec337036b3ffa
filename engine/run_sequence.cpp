// A run from its preparation to the end-of-run reset, and the preparation itself: layout,
// seed, scattering tables, run and stopping constants.
#include <cmath>

#include "engine/engine.h"
#include "engine/text_buffer.h"

namespace zephos {

void Engine::runSimulation(DrawingSurface& surface) {
    ionAbandoned = false;
    prepareRun(surface);
    runTrajectories(surface);
}

void Engine::prepareRun(DrawingSurface& surface) {
    // The order carries dependencies: the tables need the points per decade, the angle
    // tables the mass ratio of the run constants.
    computePlotLayout(surface);
    runSeed = fixedSeed ? *fixedSeed : seedFromClock(arithmetic.integerWidth);
    random.start(runSeed);
    initScatteringConstants(tables);
    buildCrossSectionTable(tables);
    constants = prepareRunConstants(parameters);
    buildAngleTables(tables, constants);
    stopping = initStopping(parameters, constants);
    cappedMaxImpactNm =
        std::sqrt(constants.maxImpactCap * constants.screeningArea / enginePi) * 0.1;
}

void Engine::endOfRunReset() {
    SimulationParameters& p = parameters;
    p.prevSpecimenMode = p.specimenMode;
    p.specimenMode = SpecimenMode::numbers;
    p.trajectoryZoom = 1.0;
    copyText(p.zoomText, "100");
    // Undoes the replacement made by an interruption; ionCount keeps the number done.
    copyText(p.nText, parameterSnapshot.nText);
}

}  // namespace zephos
