// simwin declarations: the process's command line and the kernel's string copy.
#pragma once

#include "simwin/win_types.h"

// The whole command line of the current process, program name included.
LPSTR GetCommandLineA();
LPSTR lstrcpyA(LPSTR dest, LPCSTR source);
