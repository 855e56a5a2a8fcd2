// The device layer: every request that the "cd audio" commands send to the CD
// drive through the media control interface, with plain arguments.
#pragma once

#include <cstdint>

#include "cdaudio/request.h"
#include "platform/platform.h"

// Plays from start to end under TMSF. Start track 0: from the current
// position. End track 0: to the last frame of the disc; below 0: no end.
// Returns the first failing request's error number, or the play's.
MCIERROR PlayRange(int32_t startTrack, int32_t startMinute, int32_t startSecond, int32_t startFrame,
                   int32_t endTrack, int32_t endMinute, int32_t endSecond, int32_t endFrame);
// Plays from the start of track `first` (0: the current position) to the last
// frame of track `last` (0: the last track), which it writes into `out` before
// it plays. Returns the first failing request's error number, or the play's;
// `out` is left alone when a request before the play fails.
MCIERROR PlayTracks(int16_t first, int16_t last, DiscAddress& out);
// The address of the last frame of the disc's last track, under TMSF. Returns
// the failing request's error number, with `out` left alone, or 0.
MCIERROR DiscEndAddress(DiscAddress& out);
// Pauses the drive and returns once it has paused.
MCIERROR PauseDevice();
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
