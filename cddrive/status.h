// What the drive tells of itself and its disc: the status items, the
// capabilities of a CD audio device, and the info strings.
#pragma once

#include <cstdint>

#include "cddrive/cddrive.h"

namespace cddrive {

// MCI_STATUS in the device's time format.
Reply StatusOf(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs);
// MCI_GETDEVCAPS: the same for every CD audio device, with a disc or without.
Reply Capabilities(const Request& request);
// MCI_INFO: the product, the disc's UPC, its identity.
Reply Information(const Drive& drive, const Request& request);
// The number Windows makes of a disc's table of contents to tell discs apart:
// the sum of each track's start as an MSF word (minute << 16 | second << 8 |
// frame); with fewer than three tracks, plus the first track's frame and the
// frames from its start to the leadout.
uint32_t MediaIdentity(const Drive& drive);

} // namespace cddrive
