// Lockable blocks on the platform's movable global memory. The block's first
// 32 bits are its lock count; the payload follows. On a 64-bit host the header
// is padded to a pointer's width so that the pointers in the records stay aligned.
#include "registry/block.h"

namespace {

constexpr DWORD kHeaderSize = sizeof(void*) > sizeof(DWORD) ? sizeof(void*) : sizeof(DWORD);

DWORD* Header(BlockHandle block) {
    return static_cast<DWORD*>(GlobalLock(block));
}

} // namespace

BlockHandle NewBlock(DWORD payloadSize) {
    BlockHandle block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, payloadSize + kHeaderSize);
    DWORD* header = block ? Header(block) : nullptr;
    if (!header) return block;
    *header = 0;
    GlobalUnlock(block);
    return block;
}

// The platform pin that a LockBlock leaves in place is the one GlobalLock here:
// it is only released by the UnlockBlock that brings the count back to 0.
void* LockBlock(BlockHandle block) {
    DWORD* header = block ? Header(block) : nullptr;
    if (!header) return nullptr;
    if (*header > 0) GlobalUnlock(block); // already pinned by the first lock
    ++*header;
    return reinterpret_cast<BYTE*>(header) + kHeaderSize;
}

void UnlockBlock(BlockHandle block) {
    DWORD* header = block ? Header(block) : nullptr;
    if (!header) return;
    GlobalUnlock(block); // the look at the header
    if (*header == 0) return;
    if (--*header == 0) GlobalUnlock(block); // the pin of the first lock
}

BlockHandle ResizeBlock(BlockHandle block, DWORD payloadSize) {
    return GlobalReAlloc(block, payloadSize + kHeaderSize, GMEM_MOVEABLE);
}

DWORD BlockLockCount(BlockHandle block) {
    DWORD* header = block ? Header(block) : nullptr;
    if (!header) return 0;
    DWORD count = *header;
    GlobalUnlock(block);
    return count;
}
