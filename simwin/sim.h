// simwin's control side, for tests and tools: the virtual clock, scheduled
// events, simulated processes, logs and failure injection. Product code never
// includes this.
#pragma once

#include "simwin/sim_clock.h"
#include "simwin/sim_memory.h"
#include "simwin/sim_mci.h"
#include "simwin/sim_file.h"
