// The virtual CD drive model: state, the requests it answers, and its log.
#include "cddrive/cddrive.h"

#include <algorithm>
#include <cstdio>

namespace cddrive {
namespace {

bool Readable(const Drive& drive) {
    // A leadout of 0 is the mark of an empty drive: RemoveDisc sets it, and InsertToc refuses a
    // table that has it.
    return drive.leadout != 0 && !drive.doorOpen;
}

uint32_t TrackCount(const Drive& drive) {
    return static_cast<uint32_t>(drive.trackStart.size());
}

// Where a track (1-based) ends as the platform reports it: the last track one
// frame before the leadout.
uint32_t TrackEnd(const Drive& drive, uint32_t track) {
    // Since tracks count from 1, trackStart[track] is already the next track's start. With starts
    // 150 and 1000 and the leadout at 2001, track 1 ends at 1000 and track 2 at 2000.
    return track < TrackCount(drive) ? drive.trackStart[track] : drive.leadout - 1;
}

uint32_t TrackLength(const Drive& drive, uint32_t track) {
    return TrackEnd(drive, track) - drive.trackStart[track - 1];
}

uint32_t DiscLength(const Drive& drive) {
    // Equals the sum of all TrackLength values: starts 150 and 1000 with the leadout at 2001 give
    // 850 + 1000 = 1850.
    return drive.leadout - 1 - drive.trackStart[0];
}

// The track (1-based) that holds a frame of the disc; the lead-in counts as track 1's.
uint32_t TrackOf(const Drive& drive, uint32_t frame) {
    // The distance to the first start beyond the frame is the number of tracks begun by then,
    // which is the 1-based track. In the lead-in that number is 0, and max raises it to 1 so that
    // callers can index with track - 1.
    auto after = std::upper_bound(drive.trackStart.begin(), drive.trackStart.end(), frame);
    return std::max<uint32_t>(1, static_cast<uint32_t>(after - drive.trackStart.begin()));
}

bool IsAudio(const Drive& drive, uint32_t track) {
    // A track with no entry in trackAudio counts as audio, and the size test keeps the index in
    // range.
    return drive.trackAudio.size() < track || drive.trackAudio[track - 1];
}

// Frames played since the current play began; time never runs backwards here.
uint64_t FramesSince(const Drive& drive, uint64_t nowMs) {
    // Counts from the play's start each time rather than adding up steps, so rounding never
    // accumulates. A frame counts once it has passed in full: 13 ms give 0 frames, 14 ms give 1.
    return nowMs > drive.since ? (nowMs - drive.since) * kFramesPerSecond / 1000 : 0;
}

bool PlayEnded(const Drive& drive, uint64_t nowMs) {
    // While playing, head stays at the frame where the play began, so the sum is the current
    // position. A play from 150 to 225 has ended 1000 ms after its start.
    return drive.motion == kModePlay && drive.head + FramesSince(drive, nowMs) >= drive.playEnd;
}

// A play whose end has passed becomes a stop at its end.
void Settle(Drive& drive, uint64_t nowMs) {
    // Has to run before a request is carried out. Once the motion is a stop, Cut no longer touches
    // the stretch, and its `until` keeps saying that it played to its end.
    if (!PlayEnded(drive, nowMs)) return;
    drive.motion = kModeStop;
    drive.head = drive.playEnd;
}

bool KnownFormat(uint32_t format) {
    return format == kFormatMilliseconds || format == kFormatMsf || format == kFormatTmsf;
}

uint32_t MsfWord(uint32_t frames) {
    // 10000 frames, for instance, are 2 minutes (9000 frames), 13 seconds (975) and 25 frames,
    // packed from the lowest byte up.
    uint32_t minute = frames / Frames(1, 0, 0);
    uint32_t second = frames / kFramesPerSecond % 60;
    uint32_t frame = frames % kFramesPerSecond;
    return minute | second << 8 | frame << 16;
}

uint32_t TmsfWord(const Drive& drive, uint32_t frame) {
    uint32_t track = TrackOf(drive, frame);
    uint32_t start = drive.trackStart[track - 1];
    // The shift makes room for the track in the lowest byte. A frame in the lead-in lies before
    // track 1's start, where the subtraction would wrap, so it reads as 0:00.00 of track 1.
    return track | MsfWord(frame > start ? frame - start : 0) << 8;
}

uint32_t Milliseconds(uint32_t frames) {
    return static_cast<uint32_t>(uint64_t{frames} * 1000 / kFramesPerSecond);
}

uint32_t EncodePosition(const Drive& drive, uint32_t format, uint32_t frame) {
    if (format == kFormatTmsf) return TmsfWord(drive, frame);
    if (format == kFormatMsf) return MsfWord(frame);
    return Milliseconds(frame);
}

// Lengths come as MSF under TMSF too: a length has no track.
uint32_t EncodeLength(uint32_t format, uint32_t frames) {
    return format == kFormatMilliseconds ? Milliseconds(frames) : MsfWord(frames);
}

bool TmsfToFrame(const Drive& drive, uint32_t word, uint64_t* frame) {
    uint32_t track = word & 0xFF;
    uint32_t second = word >> 16 & 0xFF;
    uint32_t frames = word >> 24;
    // The track is checked before it is used as an index. The minute has no limit here, nor is the
    // track's own length checked: a time beyond the track's end lands in a later track, and only
    // DecodePosition's disc bounds can refuse it.
    if (track < 1 || track > TrackCount(drive) || second >= 60 || frames >= kFramesPerSecond)
        return false;
    *frame = uint64_t{drive.trackStart[track - 1]} + Frames(word >> 8 & 0xFF, second, frames);
    return true;
}

bool MsfToFrame(uint32_t word, uint64_t* frame) {
    uint32_t second = word >> 8 & 0xFF;
    uint32_t frames = word >> 16 & 0xFF;
    // The word's top byte is ignored, and the minute may take any value of its byte.
    if (second >= 60 || frames >= kFramesPerSecond) return false;
    *frame = Frames(word & 0xFF, second, frames);
    return true;
}

// A position word in the device's format as an absolute frame; false when it
// names none (a second or frame out of its range, a track not on the disc) or
// one outside the disc: before its first track or past its leadout.
bool DecodePosition(const Drive& drive, uint32_t format, uint32_t word, uint32_t* frame) {
    // Serves as the result for milliseconds and is overwritten for the other two formats. The
    // 64-bit product matters because a word may be any 32-bit value.
    uint64_t at = uint64_t{word} * kFramesPerSecond / 1000;
    if (format == kFormatTmsf && !TmsfToFrame(drive, word, &at)) return false;
    if (format == kFormatMsf && !MsfToFrame(word, &at)) return false;
    // The leadout is accepted as a position: it is a valid end for a play, and PlayStretch moves a
    // start there back by a frame.
    if (at < drive.trackStart[0] || at > drive.leadout) return false;
    *frame = static_cast<uint32_t>(at);
    return true;
}

// A start in a data track moves to the next audio track's start; false when
// no audio track follows.
bool SkipDataTracks(const Drive& drive, uint32_t* from) {
    // The search begins with the track that holds the start. With a data track at 150 and an audio
    // track at 1000, a start at 500 moves to 1000, while one at 1200 stays where it is because of
    // the max.
    for (uint32_t track = TrackOf(drive, *from); track <= TrackCount(drive); ++track) {
        if (IsAudio(drive, track)) {
            *from = std::max(*from, drive.trackStart[track - 1]);
            return true;
        }
    }
    return false;
}

// A play stops where the first data track after its start begins.
uint32_t AudioEnd(const Drive& drive, uint32_t from, uint32_t end) {
    // Looks only at tracks after the one holding `from`, so `from` must already lie in an audio
    // track; SkipDataTracks sees to that. The result can be below `from` when `end` is, which
    // PlayStretch evens out.
    for (uint32_t track = TrackOf(drive, from) + 1; track <= TrackCount(drive); ++track)
        if (!IsAudio(drive, track)) return std::min(end, drive.trackStart[track - 1]);
    return end;
}

// A request that ends the current play before its end cuts its stretch there.
void Cut(Drive& drive, uint64_t nowMs) {
    // Must be called while motion still describes the old play, so before any change to it. The
    // list may be empty during a play, since readers take stretches out of it.
    if (drive.motion == kModePlay && !drive.played.empty()) drive.played.back().until = nowMs;
}

void NoteStretch(Drive& drive, uint64_t nowMs) {
    // Reads head and playEnd from the drive, so both must already describe the new play. `until`
    // keeps its default until Cut sets it.
    if (drive.played.size() >= kLogLimit) return;
    Stretch stretch;
    stretch.since = nowMs;
    stretch.from = drive.head;
    stretch.end = drive.playEnd;
    drive.played.push_back(stretch);
}

Reply Fail(uint32_t error) {
    Reply reply;
    reply.error = error;
    return reply;
}

Reply Open(Drive& drive, const Request& request) {
    if (!request.hasRecord) return Fail(kErrNullParameterBlock);
    if (!request.cdAudioType) return Fail(kErrInvalidDeviceName);
    if (drive.devices.size() >= kMaxDevices) return Fail(kErrOutOfMemory);
    uint32_t id = 1;
    // Takes the lowest free id from 1 up, so the id of a closed device is given out again and 0
    // never is. The limit above also bounds this search.
    while (drive.devices.count(id) != 0)
        ++id;
    drive.devices[id] = kFormatMsf;
    Reply reply;
    reply.deviceId = id;
    reply.value = id;
    return reply;
}

// The stretch a play request names, [from, end) as absolute frames.
uint32_t PlayStretch(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs,
                     uint32_t* from, uint32_t* end) {
    *from = PositionAt(drive, nowMs);
    *end = drive.leadout - 1;
    // Position and last frame are set first as defaults, and DecodePosition writes its output only
    // on success, so each survives unless the request names a valid replacement.
    if ((request.flags & kFrom) != 0 && !DecodePosition(drive, format, request.from, from))
        return kErrOutOfRange;
    if ((request.flags & kTo) != 0 && !DecodePosition(drive, format, request.to, end))
        return kErrOutOfRange;
    // Applies to the current position as well: a play up to the leadout leaves the drive there,
    // and a later play without a start would otherwise begin past the last frame.
    if (*from == drive.leadout) *from = drive.leadout - 1;
    if (*end < *from) return kErrOutOfRange;
    // The order of start and end is checked before this skip, so a start that jumps over the end
    // is no error. With a data track at 150 and an audio track at 1000, a play from 200 to 500 has
    // its start moved to 1000 and its end raised to match, which makes an empty stretch.
    if (!SkipDataTracks(drive, from)) return kErrOutOfRange;
    *end = std::max(*from, AudioEnd(drive, *from, *end));
    return 0;
}

Reply Play(Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    // The record is needed only when a flag says that a start or end is to be read from it.
    if ((request.flags & (kFrom | kTo)) != 0 && !request.hasRecord)
        return Fail(kErrNullParameterBlock);
    if (!Readable(drive)) return Fail(kErrNotReady);
    uint32_t from = 0;
    uint32_t end = 0;
    // Everything that can fail happens before the drive is touched, so a refused play leaves the
    // current one running.
    if (uint32_t error = PlayStretch(drive, format, request, nowMs, &from, &end))
        return Fail(error);
    // Closes the old play's stretch while motion, which Cut tests, still belongs to it.
    Cut(drive, nowMs);
    drive.head = from;
    // A stretch of no frames plays nothing: the drive stops at its start.
    drive.motion = from == end ? kModeStop : kModePlay;
    drive.since = nowMs;
    drive.playEnd = end;
    // Comes after head and playEnd are set, because the stretch is copied from them. An empty play
    // leaves no stretch for readers.
    if (from != end) NoteStretch(drive, nowMs);
    return Reply{};
}

// Stop and pause: the drive holds still where it is.
Reply Hold(Drive& drive, uint32_t mode, uint64_t nowMs) {
    if (!Readable(drive)) return Fail(kErrNotReady);
    // Cut and PositionAt both depend on the motion still being a play, so motion is changed last;
    // set earlier, the position would fall back to the frame where the play began. playEnd is left
    // alone because Resume needs it.
    Cut(drive, nowMs);
    drive.head = PositionAt(drive, nowMs);
    drive.motion = mode;
    return Reply{};
}

Reply Resume(Drive& drive, uint64_t nowMs) {
    if (!Readable(drive)) return Fail(kErrNotReady);
    if (ModeAt(drive, nowMs) == kModePlay) return Reply{};
    if (drive.motion != kModePause) return Fail(kErrHardware);
    // Goes on from the held position to the end that the earlier play was given. Only the start
    // time is new, so the paused time doesn't count as played, and the rest is noted as a stretch
    // of its own.
    drive.motion = kModePlay;
    drive.since = nowMs;
    NoteStretch(drive, nowMs);
    return Reply{};
}

Reply Set(Drive& drive, uint32_t& format, const Request& request, uint64_t nowMs) {
    uint32_t flags = request.flags;
    if ((flags & kSetDoorOpen) != 0 && (flags & kSetDoorClosed) != 0)
        return Fail(kErrFlagsNotCompatible);
    if ((flags & (kSetDoorOpen | kSetDoorClosed | kSetTimeFormat | kSetAudio)) == 0)
        return Fail(kErrMissingParameter);
    // The format is dealt with before the door, so a bad format fails while the door and the play
    // are still as they were. `format` refers to the device's entry in the map, so the assignment
    // changes this device alone.
    if ((flags & kSetTimeFormat) != 0) {
        if (!request.hasRecord) return Fail(kErrNullParameterBlock);
        if (!KnownFormat(request.format)) return Fail(kErrBadTimeFormat);
        format = request.format;
    }
    if ((flags & kSetDoorOpen) != 0) {
        // OpenDoor sets the motion to stop and knows no time, so the running stretch must be cut
        // first.
        Cut(drive, nowMs);
        OpenDoor(drive);
    }
    if ((flags & kSetDoorClosed) != 0) CloseDoor(drive);
    return Reply{};
}

// Length or position of a track, when the request names one, else of the disc.
Reply DiscStatus(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    // Besides giving the right error, this guarantees that trackStart has entries for the lookups
    // below.
    if (!Readable(drive)) return Fail(kErrNotReady);
    Reply reply;
    // Answered before the track is looked at, so a track number sent along is not checked.
    if (request.item == kItemNumberOfTracks) {
        reply.value = TrackCount(drive);
        return reply;
    }
    bool byTrack = (request.flags & kTrack) != 0;
    // Track numbers count from 1, and this check keeps the track - 1 lookups below in range.
    if (byTrack && (request.track < 1 || request.track > TrackCount(drive)))
        return Fail(kErrOutOfRange);
    if (request.item == kItemLength) {
        uint32_t frames = byTrack ? TrackLength(drive, request.track) : DiscLength(drive);
        // A disc of 1850 frames reads as 0:24.50 under both MSF and TMSF: 24 * 75 + 50.
        reply.value = EncodeLength(format, frames);
    } else {
        // With a track this is where the track starts, whatever is playing. Under TMSF that start
        // is the bare track number, as the time within the track is zero.
        uint32_t frame = byTrack ? drive.trackStart[request.track - 1] : PositionAt(drive, nowMs);
        reply.value = EncodePosition(drive, format, frame);
    }
    return reply;
}

Reply Status(const Drive& drive, uint32_t format, const Request& request, uint64_t nowMs) {
    if (!request.hasRecord) return Fail(kErrNullParameterBlock);
    if ((request.flags & kStatusItem) == 0) return Fail(kErrMissingParameter);
    switch (request.item) {
    // Answered without a readable disc, since ModeAt has values of its own for an empty drive and
    // an open door; the other items go through DiscStatus, which needs the disc.
    case kItemMode: {
        Reply reply;
        reply.value = ModeAt(drive, nowMs);
        reply.resource = true;
        return reply;
    }
    case kItemLength:
    case kItemPosition:
    case kItemNumberOfTracks:
        return DiscStatus(drive, format, request, nowMs);
    default:
        return Fail(kErrUnsupportedFunction);
    }
}

Reply Carry(Drive& drive, const Request& request, uint64_t nowMs) {
    // Handled before the lookup because an open has no device id yet; the other messages must name
    // an open device.
    if (request.message == kOpen) return Open(drive, request);
    auto device = drive.devices.find(request.device);
    if (device == drive.devices.end()) return Fail(kErrInvalidDeviceId);
    switch (request.message) {
    case kClose:
        drive.devices.erase(device);
        return Reply{};
    case kPlay:
        return Play(drive, device->second, request, nowMs);
    case kStop:
        return Hold(drive, kModeStop, nowMs);
    case kPause:
        return Hold(drive, kModePause, nowMs);
    case kResume:
        return Resume(drive, nowMs);
    case kSet:
        return Set(drive, device->second, request, nowMs);
    case kStatus:
        return Status(drive, device->second, request, nowMs);
    default:
        return Fail(kErrUnrecognizedCommand);
    }
}

bool Matches(const Fault& fault, const Request& request) {
    // Each bit in the fault's flags must be set in the request, and extra bits in the request
    // don't matter; a fault without flags therefore matches whatever flags are sent.
    if (fault.message != request.message || (request.flags & fault.flags) != fault.flags)
        return false;
    // A fault that names an item can match only a status request that really carries one, so a
    // stale item field in another request is not compared.
    if (fault.item == 0) return true;
    return request.message == kStatus && (request.flags & kStatusItem) != 0 &&
           request.item == fault.item;
}

// The error of the first fault that fires for this request, or 0. Every
// matching fault counts the request, fired or not.
uint32_t Injected(Drive& drive, const Request& request) {
    uint32_t error = 0;
    // The loop goes on after a fault has fired so that the later ones keep counting. When several
    // fire at once, the one added first gives the error.
    for (Fault& fault : drive.faults) {
        if (!Matches(fault, request)) continue;
        ++fault.seen;
        // With nth = 2 the first matching request passes, the second fails and the third passes
        // again.
        bool fires = fault.nth == 0 || fault.seen == fault.nth;
        if (fires && error == 0) error = fault.error;
    }
    return error;
}

void Record(Drive& drive, const Request& request, const Reply& reply, uint64_t nowMs) {
    LogEntry entry;
    // Message, flags and result are filled before the Has functions are asked, as those decide
    // from the entry itself which other fields apply.
    entry.ms = nowMs;
    entry.device = request.device;
    entry.message = request.message;
    entry.flags = request.flags;
    entry.result = reply.error;
    if (HasFrom(entry)) entry.from = request.from;
    if (HasTo(entry)) entry.to = request.to;
    if (HasItem(entry)) entry.item = request.item;
    if (HasTrack(entry)) entry.track = request.track;
    if (HasFormat(entry)) entry.format = request.format;
    if (HasReturn(entry)) entry.value = request.message == kOpen ? reply.deviceId : reply.value;
    // The lookup comes after the request was carried out: an open finds its new device, a set
    // shows the format it has just chosen, and a successful close finds nothing and is logged with
    // kFormatUnknown.
    auto device = drive.devices.find(request.message == kOpen ? reply.deviceId : request.device);
    entry.timeFormat = device != drive.devices.end() ? device->second : kFormatUnknown;
    // When the log is full the oldest entries stay and new ones are only counted.
    if (drive.log.size() < kLogLimit) {
        drive.log.push_back(entry);
    } else {
        ++drive.dropped;
    }
}

const char* ItemName(uint32_t item) {
    switch (item) {
    case kItemLength:
        return "LENGTH";
    case kItemPosition:
        return "POSITION";
    case kItemNumberOfTracks:
        return "NUMBER_OF_TRACKS";
    case kItemMode:
        return "MODE";
    default:
        return nullptr;
    }
}

const char* FormatName(uint32_t format) {
    switch (format) {
    case kFormatMilliseconds:
        return "MILLISECONDS";
    case kFormatMsf:
        return "MSF";
    case kFormatTmsf:
        return "TMSF";
    default:
        return nullptr;
    }
}

const char* ModeName(uint32_t mode) {
    switch (mode) {
    case kModeNotReady:
        return "NOT_READY";
    case kModeStop:
        return "STOP";
    case kModePlay:
        return "PLAY";
    case kModePause:
        return "PAUSE";
    case kModeOpen:
        return "OPEN";
    default:
        return nullptr;
    }
}

std::string NameOr(const char* name, uint32_t value) {
    // The name functions return null for a value they don't know, and the text then shows its
    // number.
    return name != nullptr ? std::string(name) : std::to_string(value);
}

// A position word as the format in force reads it; out-of-range bytes show as they are.
std::string PositionText(uint32_t format, uint32_t word) {
    char text[40];
    // The word 0x4A3B0302 reads as T2 3:59.74 here: bytes 2, 3, 59 and 74 from the lowest up.
    if (format == kFormatTmsf) {
        std::snprintf(text, sizeof text, "T%u %u:%02u.%02u", word & 0xFF, word >> 8 & 0xFF,
                      word >> 16 & 0xFF, word >> 24);
    } else if (format == kFormatMsf) {
        std::snprintf(text, sizeof text, "%u:%02u.%02u", word & 0xFF, word >> 8 & 0xFF,
                      word >> 16 & 0xFF);
    } else if (format == kFormatMilliseconds) {
        std::snprintf(text, sizeof text, "%ums", word);
    } else {
        // No known format was in force, so the raw word is shown without an interpretation.
        std::snprintf(text, sizeof text, "0x%08X", word);
    }
    return text;
}

std::string ReturnText(const LogEntry& entry) {
    if (entry.message == kOpen) return "device " + std::to_string(entry.value);
    switch (entry.item) {
    case kItemMode:
        return NameOr(ModeName(entry.value), entry.value);
    case kItemPosition:
        return PositionText(entry.timeFormat, entry.value);
    case kItemLength:
        // Follows EncodeLength, which gives lengths as MSF under TMSF; read as TMSF, the minute
        // would show up as a track.
        return PositionText(entry.timeFormat == kFormatTmsf ? kFormatMsf : entry.timeFormat,
                            entry.value);
    default:
        return std::to_string(entry.value);
    }
}

} // namespace

bool HasFrom(const LogEntry& entry) {
    // This and the functions below decide both what Record stores and what ToJson and ToText
    // print, so the three stay in step. The message is tested along with the flag because messages
    // share bits: 0x0100 is a status item in one and an open door in another.
    return entry.message == kPlay && (entry.flags & kFrom) != 0;
}
bool HasTo(const LogEntry& entry) {
    return entry.message == kPlay && (entry.flags & kTo) != 0;
}
bool HasItem(const LogEntry& entry) {
    return entry.message == kStatus && (entry.flags & kStatusItem) != 0;
}
bool HasTrack(const LogEntry& entry) {
    return entry.message == kStatus && (entry.flags & kTrack) != 0;
}
bool HasFormat(const LogEntry& entry) {
    return entry.message == kSet && (entry.flags & kSetTimeFormat) != 0;
}
bool HasReturn(const LogEntry& entry) {
    return entry.result == 0 && (entry.message == kStatus || entry.message == kOpen);
}

bool InsertToc(Drive& drive, const Toc& toc) {
    const std::vector<TocTrack>& tracks = toc.tracks;
    // A leadout of 0 wraps to the largest value in the subtraction and is refused by the same
    // test.
    if (tracks.empty() || tracks.size() > kMaxTracks || toc.leadout - 1 > kMaxDiscFrames)
        return false;
    // Collected in locals and moved into the drive only after the last check, so a table refused
    // halfway leaves the old disc in place.
    std::vector<uint32_t> starts;
    std::vector<bool> audio;
    for (const TocTrack& track : tracks) {
        // Starts must rise strictly and stay below the leadout. TrackOf's binary search relies on
        // that order, and the subtraction in the next check can't wrap because of it.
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
    drive.image = nullptr;
    // CloseDoor returns at once when the door is already closed, so the stop and the new position
    // are set here in either case.
    CloseDoor(drive);
    drive.motion = kModeStop;
    drive.head = drive.trackStart[0];
    return true;
}

bool InsertImage(Drive& drive, std::shared_ptr<Image> image) {
    // InsertToc clears drive.image, so the image can be stored only afterwards. A null image or a
    // refused table leaves the drive as it was.
    if (!image || !InsertToc(drive, image->Contents())) return false;
    drive.image = std::move(image);
    return true;
}

Toc TocOfLengths(const std::vector<uint32_t>& trackFrames) {
    Toc toc;
    uint64_t at = kLeadInFrames;
    for (uint32_t length : trackFrames) {
        // The empty table returned here is one that InsertToc refuses. The number of tracks is not
        // limited here but left to InsertToc.
        if (length == 0 || at + length > kMaxDiscFrames) return Toc{};
        toc.tracks.push_back(
            {static_cast<uint32_t>(toc.tracks.size() + 1), true, static_cast<uint32_t>(at)});
        at += length;
    }
    // The extra frame makes up for the one that TrackEnd takes off the last track. Lengths 850 and
    // 1000 give starts 150 and 1000 and a leadout of 2001, from which TrackLength reports 850 and
    // 1000 again.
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
    drive.image = nullptr;
    drive.doorOpen = false;
    drive.motion = kModeStop;
    drive.head = 0;
}

void OpenDoor(Drive& drive) {
    // Tracks, leadout and image are kept, so closing the door makes the same disc readable again;
    // Readable is what holds requests off in the meantime.
    drive.doorOpen = true;
    drive.motion = kModeStop;
}

void CloseDoor(Drive& drive) {
    // Closing a closed door must do nothing, or a set request for it would stop a running play and
    // move the position.
    if (!drive.doorOpen) return;
    drive.doorOpen = false;
    drive.motion = kModeStop;
    drive.head = drive.trackStart.empty() ? 0 : drive.trackStart[0];
}

void AddFault(Drive& drive, const Fault& fault) {
    Fault added = fault;
    // Counting starts when the fault is added, whatever count the caller's copy holds.
    added.seen = 0;
    drive.faults.push_back(added);
}

Reply Send(Drive& drive, const Request& request, uint64_t nowMs) {
    // Each request goes through the same steps: a play that has run out is settled, faults are
    // matched, the request is carried out unless one fired, and the outcome is logged. An injected
    // error thus skips the request's effect but still appears in the log.
    Settle(drive, nowMs);
    Reply reply;
    reply.error = Injected(drive, request);
    if (reply.error == 0) reply = Carry(drive, request, nowMs);
    Record(drive, request, reply, nowMs);
    return reply;
}

uint32_t ModeAt(const Drive& drive, uint64_t nowMs) {
    // The door is tested first because a disc behind an open door keeps its leadout.
    if (drive.doorOpen) return kModeOpen;
    if (drive.leadout == 0) return kModeNotReady;
    // The drive is const here and may not have been settled yet, so a play whose end has passed is
    // recognised from the time alone.
    return PlayEnded(drive, nowMs) ? kModeStop : drive.motion;
}

uint32_t PositionAt(const Drive& drive, uint64_t nowMs) {
    if (drive.motion != kModePlay) return drive.head;
    // The sum is 64 bits wide so that a time long after the play's start can't wrap before it is
    // held to playEnd.
    uint64_t at = drive.head + FramesSince(drive, nowMs);
    return at > drive.playEnd ? drive.playEnd : static_cast<uint32_t>(at);
}

std::string ToJson(const LogEntry& entry) {
    std::string out = "{\"ms\": " + std::to_string(entry.ms);
    // Writes the separator in front of each field, which is why the first one, `ms`, is written by
    // hand; that one is also 64 bits wide. The names are plain literals and the values numbers, so
    // nothing needs escaping.
    auto field = [&out](const char* name, uint32_t value) {
        out += ", \"";
        out += name;
        out += "\": ";
        out += std::to_string(value);
    };
    field("device", entry.device);
    field("msg", entry.message);
    field("flags", entry.flags);
    if (HasFrom(entry)) field("from", entry.from);
    if (HasTo(entry)) field("to", entry.to);
    if (HasItem(entry)) field("item", entry.item);
    if (HasTrack(entry)) field("track", entry.track);
    if (HasFormat(entry)) field("format", entry.format);
    field("result", entry.result);
    if (HasReturn(entry)) field("return", entry.value);
    return out + "}";
}

std::string ToText(const LogEntry& entry) {
    char name[16];
    // Stands in when MessageName has no name for the message. The longest form, with eight hex
    // digits, takes 14 characters and fits the buffer.
    std::snprintf(name, sizeof name, "MCI_0x%04X", entry.message);
    const char* known = MessageName(entry.message);
    char head[96];
    std::snprintf(head, sizeof head, "%llu.%03llus [%u] %s flags=0x%04X",
                  static_cast<unsigned long long>(entry.ms / 1000),
                  static_cast<unsigned long long>(entry.ms % 1000), entry.device,
                  known != nullptr ? known : name, entry.flags);
    std::string out = head;
    if (HasFrom(entry)) out += " from=" + PositionText(entry.timeFormat, entry.from);
    if (HasTo(entry)) out += " to=" + PositionText(entry.timeFormat, entry.to);
    if (HasItem(entry)) out += " item=" + NameOr(ItemName(entry.item), entry.item);
    if (HasTrack(entry)) out += " track=" + std::to_string(entry.track);
    if (HasFormat(entry)) out += " format=" + NameOr(FormatName(entry.format), entry.format);
    out += " -> " + std::to_string(entry.result);
    // A refused request ends with its error number; only a successful status or open adds what it
    // returned.
    if (HasReturn(entry)) out += " = " + ReturnText(entry);
    return out;
}

const char* MessageName(uint32_t message) {
    switch (message) {
    case kOpen:
        return "MCI_OPEN";
    case kClose:
        return "MCI_CLOSE";
    case kPlay:
        return "MCI_PLAY";
    case kStop:
        return "MCI_STOP";
    case kPause:
        return "MCI_PAUSE";
    case kResume:
        return "MCI_RESUME";
    case kSet:
        return "MCI_SET";
    case kStatus:
        return "MCI_STATUS";
    default:
        return nullptr;
    }
}

} // namespace cddrive
