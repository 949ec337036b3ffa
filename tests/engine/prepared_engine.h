// An engine prepared for a run (layout, seed 1, tables and constants) without running it,
// for the tests of the collision model and the energy loss.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace zephos::test {

inline std::unique_ptr<Engine> preparedEngine(const SimulationParameters& p = SimulationParameters{}) {
    auto engine = std::make_unique<Engine>();
    engine->parameters = p;
    engine->fixedSeed = 1;
    NullSurface surface;
    engine->prepareRun(surface);
    return engine;
}

}  // namespace zephos::test
