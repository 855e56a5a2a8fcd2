// simwin's control side, for tests and tools: the virtual clock, scheduled
// events, simulated processes, logs and failure injection. Product code never
// includes this.
#pragma once

#include "simwin/sim_clock.h"
#include "simwin/sim_memory.h"
#include "simwin/sim_mci.h"
#include "simwin/sim_file.h"
#include "simwin/sim_process.h"
#include "simwin/sim_calls.h"
#include "simwin/sim_window.h"
#include "simwin/sim_keyboard.h"
#include "simwin/sim_gdi.h"
#include "simwin/sim_atom.h"
#include "simwin/sim_clipboard.h"
#include "simwin/sim_sync.h"
