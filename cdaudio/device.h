// The requests behind the commands that run no named routine of their own;
// for the command handlers only.
#pragma once

#include <cstdint>

#include "cdaudio/request.h"
#include "platform/platform.h"

// Opens a new "cdaudio" device and, on success, makes it CdDeviceId.
MCIERROR OpenCdDevice();
// Closes CdDeviceId, if one is open, and sets it to 0 in any case.
MCIERROR CloseCdDevice();
MCIERROR StopCdDevice();
MCIERROR OpenCdDoor();
// The drive's mode (MCI_MODE_...); `mode` is defined only on success.
MCIERROR QueryCdMode(DWORD& mode);
// The current position under TMSF; `out` is left alone on failure.
MCIERROR QueryCdPosition(DiscAddress& out);
// The disc's length in frames, read under MSF; `frames` is left alone on failure.
MCIERROR QueryDiscFrames(int32_t& frames);
