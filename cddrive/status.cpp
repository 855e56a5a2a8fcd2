#include "cddrive/status.h"

#include <string>

#include "cddrive/addresses.h"

namespace cddrive {
namespace {

constexpr const char* kProduct = "Ostrine Pelavo virtual CD drive";

Reply Value(uint32_t value, Shape shape = Shape::Integer) {
    Reply reply;
    reply.value = value;
    reply.shape = shape;
    return reply;
}

// A resource constant: programs see `value`, the command strings its string.
Reply Resource(uint32_t value, uint32_t id) {
    Reply reply;
    reply.value = value;
    reply.resourceId = id;
    reply.shape = Shape::Resource;
    return reply;
}

Reply Truth(bool value) {
    return Resource(value ? 1 : 0, value ? kTrue : kFalse);
}

// Tracks are numbered from 1, so this must pass before Position indexes trackStart with track - 1.
// With no tracks it is false for each number.
bool NamesTrack(const Drive& drive, const Request& request) {
    return request.track >= 1 && request.track <= TrackCount(drive);
}

Reply Length(const Drive& drive, uint32_t format, const Request& request) {
    if ((request.flags & kTrack) == 0)
        return Value(EncodeLength(format, DiscLength(drive)), LengthShape(format));
    if (!NamesTrack(drive, request)) return Fail(kErrOutOfRange);
    return Value(EncodeLength(format, TrackLength(drive, request.track)), LengthShape(format));
}

// The current position, the disc's start (kStatusStart) or a track's (kTrack).
Reply Position(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    // Begins with the place at nowMs and lets each flag replace it. A track would win over the
    // disc's start, but StatusOf refuses that pair of flags beforehand.
    uint32_t frame = PositionAt(drive, nowMs);
    if ((request.flags & kStatusStart) != 0) frame = drive.trackStart[0];
    if ((request.flags & kTrack) != 0) {
        if (!NamesTrack(drive, request)) return Fail(kErrOutOfRange);
        frame = drive.trackStart[request.track - 1];
    }
    return Value(EncodePosition(drive, format, frame), PositionShape(format));
}

Reply TrackType(const Drive& drive, const Request& request) {
    if (!NamesTrack(drive, request)) return Fail(kErrOutOfRange);
    uint32_t type = IsAudio(drive, request.track) ? kTrackAudio : kTrackOther;
    return Resource(type, type);
}

// The items that need a readable disc.
Reply DiscItem(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    if (!Readable(drive)) return Fail(kErrNotReady);
    switch (request.item) {
    case kItemLength:
        return Length(drive, format, request);
    case kItemPosition:
        return Position(drive, format, request, nowMs);
    case kItemNumberOfTracks:
        return Value(TrackCount(drive));
    case kItemCurrentTrack:
        return Value(TrackOf(drive, PositionAt(drive, nowMs)));
    // Only kItemTypeTrack gets here from StatusOf. An item newly sent to DiscItem needs its own
    // case, or it would be answered as a track type.
    default:
        return TrackType(drive, request);
    }
}

} // namespace

Reply StatusOf(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    if (!request.hasRecord) return Fail(kErrNullParameterBlock);
    if ((request.flags & kStatusItem) == 0) return Fail(kErrMissingParameter);
    bool byTrack = (request.flags & kTrack) != 0;
    switch (request.item) {
    case kItemMode: {
        // Read once, so that the value and the resource id, which are the same number, agree.
        uint32_t mode = ReportedMode(drive, nowMs);
        return Resource(mode, mode);
    }
    case kItemMediaPresent:
        return Truth(Readable(drive));
    case kItemReady:
        return Truth(Readable(drive));
    case kItemTimeFormat:
        // The name's id is found by adding the format to a base, so the name resources must be
        // numbered in the order of the formats.
        return Resource(format, kFormatNamesBase + format);
    case kItemPosition:
        // Tested before the disc is, so clashing flags are reported as such even when the drive is
        // not ready.
        if (byTrack && (request.flags & kStatusStart) != 0) return Fail(kErrFlagsNotCompatible);
        return DiscItem(drive, format, request, nowMs);
    case kItemTypeTrack:
        // Without kTrack the request names no track, so its track field must not reach TrackType.
        if (!byTrack) return Fail(kErrMissingParameter);
        return DiscItem(drive, format, request, nowMs);
    case kItemLength:
    case kItemNumberOfTracks:
    case kItemCurrentTrack:
        return DiscItem(drive, format, request, nowMs);
    default:
        return Fail(kErrUnsupportedFunction);
    }
}

Reply Capabilities(const Request& request) {
    if (!request.hasRecord) return Fail(kErrNullParameterBlock);
    if ((request.flags & kGetDevCapsItem) == 0) return Fail(kErrMissingParameter);
    switch (request.item) {
    case kCapsHasAudio:
    case kCapsCanEject:
    case kCapsCanPlay:
        return Truth(true);
    case kCapsCanRecord:
    case kCapsHasVideo:
    case kCapsUsesFiles:
    case kCapsCompoundDevice:
    case kCapsCanSave:
        return Truth(false);
    case kCapsDeviceType:
        return Resource(kDeviceTypeCdAudio, kDeviceTypeCdAudio);
    default:
        return Fail(kErrUnsupportedFunction);
    }
}

// When several flags are set, the product comes first, then the UPC, then the identity. The
// product needs no disc. An empty catalog is an error and does not fall back to the identity. The
// buffer must also hold the ending zero: a text of 10 characters needs a bufferSize of 11.
Reply Information(const Drive& drive, const Request& request) {
    if (!request.hasRecord) return Fail(kErrNullParameterBlock);
    Reply reply;
    if ((request.flags & kInfoProduct) != 0) {
        reply.text = kProduct;
    } else if ((request.flags & (kInfoUpc | kInfoIdentity)) == 0) {
        return Fail(kErrMissingParameter);
    } else if (!Readable(drive)) {
        return Fail(kErrNotReady);
    } else if ((request.flags & kInfoUpc) != 0) {
        if (drive.catalog.empty()) return Fail(kErrNoIdentity);
        reply.text = drive.catalog;
    } else {
        reply.text = std::to_string(MediaIdentity(drive));
    }
    // Cut, the reply would be another disc's; the caller learns its buffer is short.
    if (reply.text.size() + 1 > request.bufferSize) return Fail(kErrParamOverflow);
    return reply;
}

uint32_t MediaIdentity(const Drive& drive) {
    uint32_t identity = 0;
    for (uint32_t start : drive.trackStart) {
        uint32_t msf = MsfWord(start);
        // Swaps the outer two bytes, since MsfWord has the minute lowest and the sum wants it
        // highest: 0x200A02 becomes 0x020A20.
        identity += (msf & 0xFF) << 16 | (msf >> 8 & 0xFF) << 8 | msf >> 16;
    }
    // One track from frame 160 with the leadout at 15160 adds 160 % 75 = 10 and 15000, so 15010.
    // This reads trackStart[0], so the disc must have a track.
    if (TrackCount(drive) < 3)
        identity += drive.trackStart[0] % kFramesPerSecond + (drive.leadout - drive.trackStart[0]);
    return identity;
}

} // namespace cddrive
