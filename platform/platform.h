// The one header product code includes for the Windows interfaces it uses.
// On Windows these are the real ones; on the host, our simulation of them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include "simwin/windows.h"
#endif
