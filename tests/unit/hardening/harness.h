// Running the whole program on simwin under faults: a fresh process tree with
// the product's process-wide values cleared, starts and outside commands, the
// discs of the examples, and an account of every global block and name the
// program holds when it has ended.
#pragma once

#include "app/app.h"
#include "cdaudio/cdaudio.h"
#include "player/player.h"
#include "registry/registry.h"
#include "simwin/sim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hardening {

// Virtual time after which a program still running has hung.
constexpr uint64_t kWatchdogMs = 3'600'000;

// The disc of voyage.link and harbour.link (55015 frames), and of sea.link (755).
inline const std::vector<uint32_t> kVoyageDisc = {
    cddrive::Frames(4, 0, 0), cddrive::Frames(3, 12, 40), cddrive::Frames(5, 1, 0)};
inline const std::vector<uint32_t> kSeaDisc = {cddrive::Frames(0, 4, 0), cddrive::Frames(0, 4, 0),
                                               cddrive::Frames(0, 2, 5)};

// The path of a file in the tree's examples/.
std::string Example(const std::string& name);

// A fresh process tree: simwin reset, the player and the shell's values
// cleared, a watchdog that fails the run when the program never ends.
void ResetProgram();
// Lets go of what the last run left: its script and its registry (see
// ReleaseRegistry), then resets simwin.
void EndProgram();

// Starts pelavo.exe with this text after its name; gives its exit code.
int RunPelavo(const std::string& text);
// At ms, another program posts WM_COMMAND `command` to the main window.
void CommandAt(uint64_t ms, WPARAM command);
inline void QuitAt(uint64_t ms) {
    CommandAt(ms, CmdQuit);
}
// At ms, a second start hands `text` to the running copy.
void SecondStartAt(uint64_t ms, const std::string& text);

// What a registry holds: its blocks (the registry's own, its lists and its
// entries) and its commands by name, "device/command".
struct RegistryContents {
    size_t blocks = 0;
    std::vector<std::string> commands;
};
RegistryContents Contents(BlockHandle registry);

// Frees a registry whole: every name copy and every block. The product keeps
// its registry for the life of the process; a test that runs many processes
// frees it after each, so that what remains is what leaked.
void ReleaseRegistry(BlockHandle registry);

// The eleven commands a complete start-up registers, in registration order.
std::vector<std::string> AllCommands();

} // namespace hardening
