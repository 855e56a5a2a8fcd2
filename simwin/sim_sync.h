// The tests' view of simwin's mutexes: how many are open and who owns one.
#pragma once

#include <cstddef>

namespace sim {

// Mutex handles open now, in every process.
size_t OpenMutexHandles();
// The process that owns the named mutex (see CurrentProcess); -1 when no
// process owns it or there is no such mutex.
int MutexOwner(const char* name);

} // namespace sim
