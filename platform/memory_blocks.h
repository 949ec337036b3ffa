// Movable memory blocks: allocated, locked for a pointer, unlocked and freed, as the clipboard
// and the exported bitmap hand them about.
#pragma once

#include "platform/types.h"

#include <cstddef>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Movable memory blocks.
constexpr unsigned gmemMoveable = 0x0002;
constexpr unsigned gmemZeroInit = 0x0040;
MemoryHandle globalAlloc(unsigned flags, std::size_t bytes);
void* globalLock(MemoryHandle block);
bool globalUnlock(MemoryHandle block);
MemoryHandle globalFree(MemoryHandle block);                   // null on success
std::size_t globalSize(MemoryHandle block);

}  // namespace platform
