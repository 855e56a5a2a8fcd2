// The drive's own log of requests (the renderings are in cddrive.h).
#pragma once

#include <cstdint>

#include "cddrive/cddrive.h"

namespace cddrive {

// Logs one request and what the drive answered.
void Record(Drive& drive, const Request& request, const Reply& reply, uint64_t nowMs);

} // namespace cddrive
