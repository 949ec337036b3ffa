// The heap's bytes in use, as the soaks measure them, and whether glibc's per-thread cache of
// freed blocks is off (it counts as in use and fills slowly over hundreds of runs, which looks
// like growth; CTest starts the soaks with GLIBC_TUNABLES=glibc.malloc.tcache_count=0).
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zephos::test {

// Bytes the heap has handed out and not had back, after what is free went back to the
// system: the arenas' blocks in use and the blocks mapped on their own.
inline std::size_t heapBytesInUse() {
    ::malloc_trim(0);
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

inline bool mallocThreadCacheOff() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.malloc.tcache_count=0") != nullptr;
}

}  // namespace zephos::test
