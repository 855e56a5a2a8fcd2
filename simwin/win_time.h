// simwin declarations: the millisecond tick count.
#pragma once

#include "simwin/win_types.h"

// Milliseconds since the system started, wrapping after 2^32 (the virtual clock).
DWORD GetTickCount();
