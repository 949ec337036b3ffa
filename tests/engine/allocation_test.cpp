// No allocation during a run: the global operator new of this test binary counts its
// calls while a run is being followed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/plot_run.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The new above takes its memory from malloc, so free is the matching release; gcc 12 does not
// see the replacement where it inlines these into a new expression and warns otherwise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zephos {
namespace {

TEST(Allocation, NoneWhileTheTrajectoriesRun) {
    auto run = std::make_unique<PlotRun>();
    run->setFixedSeed(9);
    SimulationParameters parameters;
    parameters.ionCount = 300;
    NullSurface surface;
    run->prepareRun(surface, parameters);
    allocations = 0;
    counting = true;
    run->runTrajectories(surface, parameters, parameters);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(run->statistics().ions, 300u);
    // The counter itself works.
    counting = true;
    auto probe = std::make_unique<int>(1);
    counting = false;
    EXPECT_EQ(allocations.load(), 1);
}

}  // namespace
}  // namespace zephos
