// The fields of a request, read out of the interface's parameter records:
// one reading for every front end of the drive. Each front end names its own
// record types, which have the platform's field names (simwin's declarations
// on the host, the real headers in the driver under Wine).
#pragma once

#include <cstdint>

#include "cddrive/cddrive.h"

namespace cddrive {

// The record types of a front end, in one place.
template <typename Play, typename Seek, typename Set, typename Status, typename GetDevCaps>
struct Records {
    using PlayRecord = Play;
    using SeekRecord = Seek;
    using SetRecord = Set;
    using StatusRecord = Status;
    using GetDevCapsRecord = GetDevCaps;
};

// Reads the fields that request.flags name for request.message, and no
// others, from the record at `record` (not null). Opens and infos are the
// front end's own: their strings are of its own kind.
template <typename R> void ReadRecord(uintptr_t record, Request& request) {
    uint32_t flags = request.flags;
    // Every record begins with the window that gets the notification.
    if ((flags & kNotify) != 0) request.callback = *reinterpret_cast<const uintptr_t*>(record);
    switch (request.message) {
    case kPlay: {
        auto* play = reinterpret_cast<const typename R::PlayRecord*>(record);
        if ((flags & kFrom) != 0) request.from = play->dwFrom;
        if ((flags & kTo) != 0) request.to = play->dwTo;
        break;
    }
    case kSeek:
        if ((flags & kTo) != 0)
            request.to = reinterpret_cast<const typename R::SeekRecord*>(record)->dwTo;
        break;
    case kSet: {
        auto* set = reinterpret_cast<const typename R::SetRecord*>(record);
        if ((flags & kSetTimeFormat) != 0) request.format = set->dwTimeFormat;
        if ((flags & kSetAudio) != 0) request.audio = set->dwAudio;
        break;
    }
    case kStatus: {
        auto* status = reinterpret_cast<const typename R::StatusRecord*>(record);
        if ((flags & kStatusItem) != 0) request.item = status->dwItem;
        if ((flags & kTrack) != 0) request.track = status->dwTrack;
        break;
    }
    case kGetDevCaps:
        if ((flags & kGetDevCapsItem) != 0)
            request.item = reinterpret_cast<const typename R::GetDevCapsRecord*>(record)->dwItem;
        break;
    default:
        break;
    }
}

} // namespace cddrive
