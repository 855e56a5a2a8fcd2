// Simulated processes: the program started as a process of its own, also while
// another copy runs (from a scheduled event), as a second start would be.
#pragma once

#include "simwin/win_types.h"

namespace sim {

// The signature of a GUI program's entry.
using ProcessEntry = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// Runs entry as a new process whose command line (program name included) is
// commandLine: it gets a fresh instance handle, the runtime's own cut of the
// line and SW_SHOWDEFAULT. Returns its exit code. Called from a scheduled event
// while a process runs, the new one runs nested and the first resumes when it
// returns. Windows a process leaves behind vanish with it, without messages.
int StartProcess(ProcessEntry entry, const char* commandLine);

// The process running now: 0 is the test itself, 1, 2, ... are started ones.
unsigned CurrentProcess();
// How many processes were started since Reset.
unsigned ProcessesStarted();
// The process a window belongs to.
unsigned ProcessOf(HWND window);
// The instance handle that process received (null for the test itself).
HINSTANCE InstanceOf(unsigned process);

} // namespace sim
