// The fields of a request, read out of the interface's parameter records:
// one reading for every front end of the drive. Each front end names its own
// record types, which have the platform's field names (simwin's declarations
// on the host, the real headers in the driver under Wine).
#pragma once

#include <cstdint>

#include "cddrive/cddrive.h"

namespace cddrive {

// Reads the fields that request.flags name for request.message, and no
// others, from the record at `record` (not null). Opens are the front end's
// own: their device type is a string of its own kind.
template <typename PlayRecord, typename SetRecord, typename StatusRecord>
void ReadRecord(uintptr_t record, Request& request) {
    uint32_t flags = request.flags;
    switch (request.message) {
    case kPlay: {
        auto* play = reinterpret_cast<const PlayRecord*>(record);
        if ((flags & kFrom) != 0) request.from = play->dwFrom;
        if ((flags & kTo) != 0) request.to = play->dwTo;
        break;
    }
    case kSet:
        if ((flags & kSetTimeFormat) != 0)
            request.format = reinterpret_cast<const SetRecord*>(record)->dwTimeFormat;
        break;
    case kStatus: {
        auto* status = reinterpret_cast<const StatusRecord*>(record);
        if ((flags & kStatusItem) != 0) request.item = status->dwItem;
        if ((flags & kTrack) != 0) request.track = status->dwTrack;
        break;
    }
    default:
        break;
    }
}

} // namespace cddrive
