// Control of simwin's global memory: counts, lock state and failure injection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simwin/win_types.h"

namespace sim {

// Blocks allocated and not yet freed (the clipboard's included).
size_t LiveGlobalBlocks();
// The platform's own lock count of a block (GlobalLock minus GlobalUnlock).
unsigned GlobalLocks(HGLOBAL mem);
// Makes the n-th GlobalAlloc or GlobalReAlloc from now on fail (1 = the next one);
// 0 turns injection off.
void FailGlobalAllocation(unsigned n);
// The byte that freed or moved-from memory is filled with.
constexpr uint8_t kPoison = 0xDD;

} // namespace sim
