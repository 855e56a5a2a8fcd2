// The drive's state machine: the requests it carries out, what each does to
// the disc's play, and the disc and door as the front ends change them.
#include <algorithm>
#include <cctype>

#include "cddrive/addresses.h"
#include "cddrive/cddrive.h"
#include "cddrive/log.h"
#include "cddrive/notify.h"
#include "cddrive/status.h"

namespace cddrive {
namespace {

// Frames played since the current play began; time never runs backwards here.
uint64_t FramesSince(const Drive& drive, uint64_t nowMs) {
    return nowMs > drive.since ? (nowMs - drive.since) * kFramesPerSecond / 1000 : 0;
}

bool PlayEnded(const Drive& drive, uint64_t nowMs) {
    return drive.motion == kModePlay && drive.head + FramesSince(drive, nowMs) >= drive.playEnd;
}

// A play whose end has passed becomes a stop at its end, and its notification is due.
void Settle(Drive& drive, uint64_t nowMs) {
    if (!PlayEnded(drive, nowMs)) return;
    drive.motion = kModeStop;
    drive.head = drive.playEnd;
    EndPending(drive, kNotifySuccessful);
}

// A position inside a data track moves to the next audio track's start, or,
// with no audio track after it, to the disc's last frame: a drive cannot
// stand in data to play it.
uint32_t OutOfData(const Drive& drive, uint32_t frame) {
    for (uint32_t track = TrackOf(drive, frame); track <= TrackCount(drive); ++track)
        if (IsAudio(drive, track)) return std::max(frame, drive.trackStart[track - 1]);
    return drive.leadout - 1;
}

// A play stops where the first data track after its start begins.
uint32_t AudioEnd(const Drive& drive, uint32_t from, uint32_t end) {
    for (uint32_t track = TrackOf(drive, from) + 1; track <= TrackCount(drive); ++track)
        if (!IsAudio(drive, track)) return std::min(end, drive.trackStart[track - 1]);
    return end;
}

// A request ends the current play before its end: its stretch is cut there and
// its notification gets `status`.
void Interrupt(Drive& drive, uint64_t nowMs, uint32_t status) {
    if (drive.motion == kModePlay && !drive.played.empty()) drive.played.back().until = nowMs;
    EndPending(drive, status);
}

// The drive holds still at the frame it has reached.
void HoldAt(Drive& drive, uint32_t mode, uint64_t nowMs) {
    drive.head = PositionAt(drive, nowMs);
    drive.motion = mode;
}

void NoteStretch(Drive& drive, uint64_t nowMs) {
    if (drive.played.size() >= kLogLimit) return;
    Stretch stretch;
    stretch.since = nowMs;
    stretch.from = drive.head;
    stretch.end = drive.playEnd;
    drive.played.push_back(stretch);
}

// Only the drive's own letter opens it as an element ("D:", "d:\\", "D:\\Track01.cda").
uint32_t ElementError(const Drive& drive, const Request& request) {
    if ((request.flags & kOpenElement) == 0) return 0;
    if ((request.flags & kOpenElementId) != 0) return kErrFlagsNotCompatible;
    auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    return upper(request.element) == upper(drive.letter) ? 0 : kErrInvalidFile;
}

Reply Open(Drive& drive, const Request& request) {
    if (!request.hasRecord) return Fail(kErrNullParameterBlock);
    if (!request.cdAudioType) return Fail(kErrInvalidDeviceName);
    if (uint32_t error = ElementError(drive, request)) return Fail(error);
    if (drive.devices.size() >= kMaxDevices) return Fail(kErrOutOfMemory);
    uint32_t id = 1;
    while (drive.devices.count(id) != 0)
        ++id;
    drive.devices[id] = kFormatMsf;
    Reply reply;
    reply.deviceId = id;
    reply.value = id;
    return reply;
}

// The device goes, and the drive's play with it.
Reply Close(Drive& drive, std::map<uint32_t, uint32_t>::iterator device, uint64_t nowMs) {
    drive.devices.erase(device);
    if (!Readable(drive)) return Reply{};
    Interrupt(drive, nowMs, kNotifyAborted);
    HoldAt(drive, kModeStop, nowMs);
    return Reply{};
}

// The stretch a play request names, [from, end) as absolute frames.
uint32_t PlayStretch(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs,
                     uint32_t* from, uint32_t* end) {
    *from = PositionAt(drive, nowMs);
    *end = drive.leadout - 1;
    if ((request.flags & kFrom) != 0 && !DecodePosition(drive, format, request.from, from))
        return kErrOutOfRange;
    if ((request.flags & kTo) != 0 && !DecodePosition(drive, format, request.to, end))
        return kErrOutOfRange;
    if (*from == drive.leadout) *from = drive.leadout - 1;
    if (*end < *from) return kErrOutOfRange;
    *from = OutOfData(drive, *from);
    *end = std::max(*from, AudioEnd(drive, *from, *end));
    return 0;
}

Reply Play(Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    if ((request.flags & (kFrom | kTo)) != 0 && !request.hasRecord)
        return Fail(kErrNullParameterBlock);
    if (!Readable(drive)) return Fail(kErrNotReady);
    uint32_t from = 0;
    uint32_t end = 0;
    if (uint32_t error = PlayStretch(drive, format, request, nowMs, &from, &end))
        return Fail(error);
    Interrupt(drive, nowMs, EndingStatus(request));
    drive.head = from;
    // A stretch of no frames plays nothing: the drive stops at its start.
    drive.motion = from == end ? kModeStop : kModePlay;
    drive.since = nowMs;
    drive.playEnd = end;
    if (from != end) NoteStretch(drive, nowMs);
    return Reply{};
}

Reply Stop(Drive& drive, const Request& request, uint64_t nowMs) {
    if (!Readable(drive)) return Fail(kErrNotReady);
    Interrupt(drive, nowMs, EndingStatus(request));
    HoldAt(drive, kModeStop, nowMs);
    return Reply{};
}

// A drive that does not play has nothing to hold.
Reply Pause(Drive& drive, const Request& request, uint64_t nowMs) {
    if (!Readable(drive)) return Fail(kErrNotReady);
    if (ModeAt(drive, nowMs) != kModePlay) return Fail(kErrHardware);
    Interrupt(drive, nowMs, EndingStatus(request));
    HoldAt(drive, kModePause, nowMs);
    return Reply{};
}

// Only a pause has a play to go on with.
Reply Resume(Drive& drive, uint64_t nowMs) {
    if (!Readable(drive)) return Fail(kErrNotReady);
    if (drive.motion != kModePause) return Fail(kErrHardware);
    drive.motion = kModePlay;
    drive.since = nowMs;
    NoteStretch(drive, nowMs);
    return Reply{};
}

// Where a seek goes: the disc's start, the last track's reported end, or a position up to it.
uint32_t SeekTarget(const Drive& drive, uint32_t format, const Request& request, uint32_t* at) {
    if ((request.flags & kSeekToStart) != 0) {
        *at = drive.trackStart[0];
    } else if ((request.flags & kSeekToEnd) != 0) {
        *at = drive.leadout - 1;
    } else if (!DecodePosition(drive, format, request.to, at) || *at >= drive.leadout) {
        return kErrOutOfRange;
    }
    return 0;
}

Reply Seek(Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    if (!request.hasRecord) return Fail(kErrNullParameterBlock);
    uint32_t where = request.flags & (kSeekToStart | kSeekToEnd | kTo);
    if (where == 0) return Fail(kErrMissingParameter);
    if ((where & (where - 1)) != 0) return Fail(kErrFlagsNotCompatible);
    if (!Readable(drive)) return Fail(kErrNotReady);
    uint32_t at = 0;
    if (uint32_t error = SeekTarget(drive, format, request, &at)) return Fail(error);
    Interrupt(drive, nowMs, EndingStatus(request));
    drive.motion = kModeStop;
    drive.head = OutOfData(drive, at);
    return Reply{};
}

// On or off, exactly one of them, for a channel of set audio.
uint32_t SwitchError(uint32_t flags) {
    bool on = (flags & kSetOn) != 0;
    bool off = (flags & kSetOff) != 0;
    if (on && off) return kErrFlagsNotCompatible;
    return on || off ? 0 : kErrMissingParameter;
}

uint32_t SetError(const Request& request) {
    uint32_t flags = request.flags;
    if ((flags & kSetDoorOpen) != 0 && (flags & kSetDoorClosed) != 0) return kErrFlagsNotCompatible;
    uint32_t settings = kSetDoorOpen | kSetDoorClosed | kSetTimeFormat | kSetAudio | kSetVideo;
    if ((flags & settings) == 0) return kErrMissingParameter;
    if ((flags & (kSetTimeFormat | kSetAudio)) != 0 && !request.hasRecord)
        return kErrNullParameterBlock;
    if ((flags & kSetTimeFormat) != 0 && !KnownFormat(request.format)) return kErrBadTimeFormat;
    if ((flags & kSetAudio) != 0) {
        if (uint32_t error = SwitchError(flags)) return error;
        if (request.audio > kAudioRight) return kErrOutOfRange;
    }
    return 0;
}

// The channels set audio names: bit 0 left, bit 1 right.
uint32_t Channels(uint32_t audio) {
    return audio == kAudioAll ? 3u : audio == kAudioLeft ? 1u : 2u;
}

// Everything is checked first, so a refused set changes nothing. Video is
// taken and ignored: the drive has none.
Reply Set(Drive& drive, uint32_t& format, const Request& request, uint64_t nowMs) {
    if (uint32_t error = SetError(request)) return Fail(error);
    uint32_t flags = request.flags;
    if ((flags & kSetTimeFormat) != 0) format = request.format;
    if ((flags & kSetAudio) != 0) {
        uint32_t channels = Channels(request.audio);
        drive.audioOff =
            (flags & kSetOff) != 0 ? drive.audioOff | channels : drive.audioOff & ~channels;
    }
    if ((flags & kSetDoorOpen) != 0) {
        Interrupt(drive, nowMs, kNotifyAborted);
        OpenDoor(drive);
    }
    if ((flags & kSetDoorClosed) != 0) CloseDoor(drive);
    return Reply{};
}

Reply Carry(Drive& drive, const Request& request, uint64_t nowMs) {
    if (request.message == kOpen) return Open(drive, request);
    auto device = drive.devices.find(request.device);
    if (device == drive.devices.end()) return Fail(kErrInvalidDeviceId);
    uint32_t& format = device->second;
    switch (request.message) {
    case kClose:
        return Close(drive, device, nowMs);
    case kPlay:
        return Play(drive, format, request, nowMs);
    case kSeek:
        return Seek(drive, format, request, nowMs);
    case kStop:
        return Stop(drive, request, nowMs);
    case kPause:
        return Pause(drive, request, nowMs);
    case kResume:
        return Resume(drive, nowMs);
    case kSet:
        return Set(drive, format, request, nowMs);
    case kStatus:
        return StatusOf(drive, format, request, nowMs);
    case kGetDevCaps:
        return Capabilities(request);
    case kInfo:
        return Information(drive, request);
    case kRecord:
    case kSave:
    case kLoad:
        return Fail(kErrUnsupportedFunction); // a CD is read only
    default:
        return Fail(kErrUnrecognizedCommand);
    }
}

bool Matches(const Fault& fault, const Request& request) {
    if (fault.message != request.message || (request.flags & fault.flags) != fault.flags)
        return false;
    if (fault.item == 0) return true;
    return request.message == kStatus && (request.flags & kStatusItem) != 0 &&
           request.item == fault.item;
}

// The error of the first fault that fires for this request, or 0. Every
// matching fault counts the request, fired or not.
uint32_t Injected(Drive& drive, const Request& request) {
    uint32_t error = 0;
    for (Fault& fault : drive.faults) {
        if (!Matches(fault, request)) continue;
        ++fault.seen;
        bool fires = fault.nth == 0 || fault.seen == fault.nth;
        if (fires && error == 0) error = fault.error;
    }
    return error;
}

// A disc that goes while it plays fails the play.
void Unload(Drive& drive) {
    EndPending(drive, kNotifyFailure);
    drive.motion = kModeStop;
    drive.head = drive.trackStart.empty() ? 0 : drive.trackStart[0];
    drive.playEnd = drive.head;
}

} // namespace

bool InsertToc(Drive& drive, const Toc& toc) {
    const std::vector<TocTrack>& tracks = toc.tracks;
    if (tracks.empty() || tracks.size() > kMaxTracks || toc.leadout > kMaxLeadout) return false;
    std::vector<uint32_t> starts;
    std::vector<bool> audio;
    for (const TocTrack& track : tracks) {
        if (track.start >= toc.leadout || (!starts.empty() && track.start <= starts.back()))
            return false;
        starts.push_back(track.start);
        audio.push_back(track.audio);
    }
    // The platform reports the last track one frame short: it needs two frames.
    if (toc.leadout - starts.back() < 2) return false;
    drive.trackStart = std::move(starts);
    drive.trackAudio = std::move(audio);
    drive.leadout = toc.leadout;
    drive.catalog = toc.catalog;
    drive.image = nullptr;
    drive.doorOpen = false;
    Unload(drive);
    return true;
}

bool InsertImage(Drive& drive, std::shared_ptr<Image> image) {
    if (!image || !InsertToc(drive, image->Contents())) return false;
    drive.image = std::move(image);
    return true;
}

Toc TocOfLengths(const std::vector<uint32_t>& trackFrames) {
    Toc toc;
    uint64_t at = kLeadInFrames;
    for (uint32_t length : trackFrames) {
        if (length == 0 || at + length - kLeadInFrames > kMaxLengthsTotal) return Toc{};
        toc.tracks.push_back(
            {static_cast<uint32_t>(toc.tracks.size() + 1), true, static_cast<uint32_t>(at)});
        at += length;
    }
    toc.leadout = toc.tracks.empty() ? 0 : static_cast<uint32_t>(at + 1);
    return toc;
}

bool InsertDisc(Drive& drive, const std::vector<uint32_t>& trackFrames) {
    return InsertToc(drive, TocOfLengths(trackFrames));
}

void RemoveDisc(Drive& drive) {
    drive.trackStart.clear();
    drive.trackAudio.clear();
    drive.leadout = 0;
    drive.catalog.clear();
    drive.image = nullptr;
    drive.doorOpen = false;
    Unload(drive);
}

void OpenDoor(Drive& drive) {
    EndPending(drive, kNotifyAborted);
    drive.doorOpen = true;
    drive.motion = kModeStop;
}

void CloseDoor(Drive& drive) {
    if (!drive.doorOpen) return;
    drive.doorOpen = false;
    Unload(drive);
}

void AddFault(Drive& drive, const Fault& fault) {
    Fault added = fault;
    added.seen = 0;
    drive.faults.push_back(added);
}

void Poll(Drive& drive, uint64_t nowMs) {
    Settle(drive, nowMs);
}

Reply Send(Drive& drive, const Request& request, uint64_t nowMs) {
    Settle(drive, nowMs);
    Reply reply;
    reply.error = Injected(drive, request);
    if (reply.error == 0) reply = Carry(drive, request, nowMs);
    if (reply.error == 0) Owe(drive, request, reply);
    Record(drive, request, reply, nowMs);
    return reply;
}

uint32_t ModeAt(const Drive& drive, uint64_t nowMs) {
    if (drive.doorOpen) return kModeOpen;
    if (drive.leadout == 0) return kModeNotReady;
    return PlayEnded(drive, nowMs) ? kModeStop : drive.motion;
}

// Windows reports a paused drive as stopped; it goes on all the same.
uint32_t ReportedMode(const Drive& drive, uint64_t nowMs) {
    uint32_t mode = ModeAt(drive, nowMs);
    return mode == kModePause ? kModeStop : mode;
}

uint32_t PositionAt(const Drive& drive, uint64_t nowMs) {
    if (drive.motion != kModePlay) return drive.head;
    uint64_t at = drive.head + FramesSince(drive, nowMs);
    return at > drive.playEnd ? drive.playEnd : static_cast<uint32_t>(at);
}

} // namespace cddrive
