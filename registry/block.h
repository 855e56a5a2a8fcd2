// Lockable memory blocks: a movable block with a 32-bit lock count ahead of its
// payload. The payload is reached only between LockBlock and UnlockBlock.
#pragma once

#include "platform/platform.h"

typedef HGLOBAL BlockHandle;

// A new unlocked block of payloadSize bytes; null when memory runs out.
BlockHandle NewBlock(DWORD payloadSize);
// Adds a lock and pins the block; returns the payload's address (null for a null block).
void* LockBlock(BlockHandle block);
// Takes a lock away; a block with no locks is left as it is.
void UnlockBlock(BlockHandle block);
// Resizes an unlocked block, keeping its header and leading payload. Returns the
// handle to use from now on, or null when memory runs out (the old block is then
// unchanged and still valid).
BlockHandle ResizeBlock(BlockHandle block, DWORD payloadSize);
// The lock count, for tests and checks.
DWORD BlockLockCount(BlockHandle block);
