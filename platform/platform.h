// The one header product code includes for the Windows interfaces it uses.
// On Windows these are the real ones; on the host, and in a Windows tool
// built on the simulation (PELAVO_SIMWIN), our simulation of them.
#pragma once

#if defined(_WIN32) && !defined(PELAVO_SIMWIN)
#include <windows.h>
#include <mmsystem.h>
#else
#include "simwin/windows.h"
#endif
