// Shared between simwin's own files only.
#pragma once

#include <cstdint>

namespace sim::detail {

// Every simulated platform call starts with this, so tests can count calls.
void CountCall(const char* name);
// Records the name when call tracing is on (sim::TraceCalls).
void TraceCall(const char* name);

// Each area of simwin clears its state here; sim::Reset calls them all.
void ResetClock();
void ResetUser();
void ResetGdi();
void ResetMemory();
void ResetAtoms();
void ResetClipboard();
void ResetFiles();
void ResetMci();
// Brings the drive to the clock's now and posts the notifications it owes.
void PollMci();
void ResetSync();

// file.cpp: the thread's last error, set by any area.
void SetError(uint32_t error);
// sync.cpp: CloseHandle's part for mutexes (false: no such handle), and a
// process's end: its handles close, the mutexes it owns are abandoned.
bool CloseSyncHandle(void* handle);
void EndProcessSync(unsigned process);

// clock.cpp: runs a hook that BeforeCall set for this function, if one is due.
void RunCallHook(const char* name);

} // namespace sim::detail
