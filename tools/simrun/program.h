// Running the whole program on the simulated platform: what the tests and
// linkcheck --play share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace simrun {

// Every process-wide value of the program, and the simulated platform, back to
// a fresh start (a script left running is freed).
void ResetProgram();

// Starts pelavo.exe with this whole command line (program name first) as a
// simulated process; returns its exit code. Called from a scheduled event it
// is a second start while the first copy runs.
int StartPelavo(const std::string& commandLine);

// Another program: finds the main window by its class and posts it
// WM_COMMAND with this wParam. 0 when it posted, 1 when there was no window.
int SendCommand(WPARAM command);

} // namespace simrun
