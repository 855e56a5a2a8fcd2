// simwin: our own host stand-in for the part of the Windows interfaces that the
// product uses. Product code reaches it only through platform/platform.h.
#pragma once

#include "simwin/win_types.h"
#include "simwin/win_memory.h"
#include "simwin/win_time.h"
#include "simwin/win_atom.h"
#include "simwin/win_file.h"
#include "simwin/win_user.h"
#include "simwin/win_gdi.h"
#include "simwin/win_mm.h"
#include "simwin/win_clipboard.h"
#include "simwin/win_kernel.h"
#include "simwin/win_sync.h"
