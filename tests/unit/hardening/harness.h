// Running the whole program on simwin under faults: simrun's runs, and an
// account of every global block and name the program holds when it has ended.
#pragma once

#include "app/app.h"
#include "cdaudio/cdaudio.h"
#include "player/player.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tools/simrun/program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hardening {

// The runner's discs, starts, outside commands and watchdog.
using simrun::CommandAt;
using simrun::Example;
using simrun::FreshStart;
using simrun::kSeaDisc;
using simrun::kVoyageDisc;
using simrun::QuitAt;
using simrun::RunPelavo;
using simrun::SecondStartAt;

// Lets go of what the last run left: its script and its registry (freed
// whole, so that what remains is what leaked), then resets simwin. Returns
// the global blocks that were still live before that reset: the leaked ones.
size_t EndProgram();

// What a registry holds: its blocks (the registry's own, its lists and its
// entries) and its commands by name, "device/command".
struct RegistryContents {
    size_t blocks = 0;
    std::vector<std::string> commands;
};
RegistryContents Contents(BlockHandle registry);

// The eleven commands a complete start-up registers, in registration order.
std::vector<std::string> AllCommands();

} // namespace hardening
