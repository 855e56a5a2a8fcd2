// Running the whole program on the simulated platform: what the tests,
// simlog and linkcheck --play share. A run is a fresh start (every
// process-wide value back to its module's initial value, simwin reset, a
// watchdog), events put on the virtual clock (second starts, window commands
// from another program, the quit), and pelavo.exe started as a process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cddrive/cddrive.h"
#include "platform/platform.h"

namespace simrun {

// The discs the shipped examples name: voyage.link and harbour.link a disc of
// three tracks, 55015 frames (12:13.40) in all; sea.link one of 755 (0:10.05).
inline const std::vector<uint32_t> kVoyageDisc = {
    cddrive::Frames(4, 0, 0), cddrive::Frames(3, 12, 40), cddrive::Frames(5, 1, 0)};
inline const std::vector<uint32_t> kSeaDisc = {cddrive::Frames(0, 4, 0), cddrive::Frames(0, 4, 0),
                                               cddrive::Frames(0, 2, 5)};

// The path of a file in the tree's examples/.
std::string Example(const std::string& name);

// Every process-wide value of the program back to its module's initial value,
// and the simulated platform to a fresh start (a script left running and the
// registry are freed).
void ResetProgram();

// Virtual time after which a program that is still running has hung: longer
// than any run but a soak's.
constexpr uint64_t kWatchdogMs = 900'000;

// ResetProgram, and a watchdog: a program still running at watchdogMs of
// virtual time stops the run with a message, so that a hang fails the test
// instead of hanging it.
void FreshStart(uint64_t watchdogMs = kWatchdogMs);

// Starts pelavo.exe with this whole command line (program name first) as a
// simulated process; returns its exit code. Called from a scheduled event it
// is a second start while the first copy runs.
int StartPelavo(const std::string& commandLine);
// The same with this text after the program's name.
int RunPelavo(const std::string& text);

// Another program: finds the main window by its class and posts it
// WM_COMMAND with this wParam. 0 when it posted, 1 when there was no window.
int SendCommand(WPARAM command);

// At ms, another program posts WM_COMMAND `command` to the main window,
// `times` times in a row; then `then` runs, if given.
void CommandAt(uint64_t ms, WPARAM command, int times = 1, std::function<void()> then = {});
// At ms, the usual way out: WM_COMMAND 4 from another program.
void QuitAt(uint64_t ms);
// At ms, a second start hands `text` to the running copy; `then`, if given,
// gets its exit code.
void SecondStartAt(uint64_t ms, const std::string& text, std::function<void(int)> then = {});

} // namespace simrun
