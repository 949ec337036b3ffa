#include "bench/engine/allocation_count.h"

#include <time.h>

#include <cstdlib>
#include <new>

namespace zephos::bench {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace zephos::bench

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (zephos::bench::countingAllocations.load(std::memory_order_relaxed)) zephos::bench::allocationCount.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
