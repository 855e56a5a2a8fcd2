// simwin: movable global memory. A block really moves on every GlobalReAlloc
// while it is unlocked, and what it leaves is poisoned and kept aside until
// Reset, so a stale payload address reads poison instead of plausible data.
#include "simwin/internal.h"
#include "simwin/sim_memory.h"
#include "simwin/win_memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

struct Block {
    std::vector<uint8_t>* bytes;
    unsigned locks;
};

struct Memory {
    std::map<uintptr_t, Block> blocks;
    std::vector<std::vector<uint8_t>*> quarantine;
    uintptr_t nextHandle = 0x10000;
    unsigned failIn = 0;
};

// Never destroyed: blocks still held at exit stay reachable rather than leaked.
Memory& memory = *new Memory;

Block* Find(HGLOBAL mem) {
    auto it = memory.blocks.find(reinterpret_cast<uintptr_t>(mem));
    return it == memory.blocks.end() ? nullptr : &it->second;
}

bool AllocationFails() {
    if (memory.failIn == 0) return false;
    return --memory.failIn == 0;
}

void Retire(std::vector<uint8_t>* bytes) {
    std::memset(bytes->data(), sim::kPoison, bytes->size());
    memory.quarantine.push_back(bytes);
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    sim::detail::CountCall("GlobalAlloc");
    if (AllocationFails()) return nullptr;
    auto* storage = new std::vector<uint8_t>(bytes ? bytes : 1, (flags & GMEM_ZEROINIT) ? 0 : 0xCD);
    uintptr_t handle = memory.nextHandle;
    memory.nextHandle += 0x10;
    memory.blocks[handle] = Block{storage, 0};
    return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID GlobalLock(HGLOBAL mem) {
    sim::detail::CountCall("GlobalLock");
    Block* block = Find(mem);
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes->data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    sim::detail::CountCall("GlobalUnlock");
    Block* block = Find(mem);
    if (!block || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    sim::detail::CountCall("GlobalReAlloc");
    Block* block = Find(mem);
    // A locked block cannot move; refusing it catches a resize under a live address.
    if (!block || block->locks > 0 || !(flags & GMEM_MOVEABLE)) return nullptr;
    if (AllocationFails()) return nullptr;
    auto* moved = new std::vector<uint8_t>(bytes ? bytes : 1, (flags & GMEM_ZEROINIT) ? 0 : 0xCD);
    std::memcpy(moved->data(), block->bytes->data(), std::min(moved->size(), block->bytes->size()));
    Retire(block->bytes);
    block->bytes = moved;
    return mem;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    sim::detail::CountCall("GlobalFree");
    Block* block = Find(mem);
    if (!block) return mem;
    Retire(block->bytes);
    memory.blocks.erase(reinterpret_cast<uintptr_t>(mem));
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    sim::detail::CountCall("GlobalSize");
    Block* block = Find(mem);
    return block ? block->bytes->size() : 0;
}

namespace sim {

size_t LiveGlobalBlocks() {
    return memory.blocks.size();
}

unsigned GlobalLocks(HGLOBAL mem) {
    Block* block = Find(mem);
    return block ? block->locks : 0;
}

void FailGlobalAllocation(unsigned n) {
    memory.failIn = n;
}

} // namespace sim

namespace sim::detail {

void ResetMemory() {
    for (auto& [handle, block] : memory.blocks)
        delete block.bytes;
    for (auto* bytes : memory.quarantine)
        delete bytes;
    memory = Memory{};
}

} // namespace sim::detail
