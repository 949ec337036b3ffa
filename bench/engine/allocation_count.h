// What the engine benchmarks share: the thread's CPU clock, by which each times itself so that a
// busy machine (the thread descheduled a while) does not distort the ratios, and a count of the
// global operator new's calls while `countingAllocations` is set, to show that no collision
// allocates.
#pragma once

#include <atomic>

namespace zephos::bench {

extern std::atomic<bool> countingAllocations;
extern std::atomic<long> allocationCount;

double threadSeconds();

}  // namespace zephos::bench
