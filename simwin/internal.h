// Shared between simwin's own files only.
#pragma once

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

} // namespace sim::detail
