// The virtual CD drive: one audio CD drive as the media control interface sees
// it, written once for every front end (simwin's mciSendCommandA on the host,
// the shipped driver DLL, pelavocd.drv, under Wine or Windows, linkcheck's
// timeline). Plain C++ with the standard library and no platform header: each
// front end maps its own parameter records onto a Request and copies the Reply
// back.
//
// The drive answers as a real drive and the platform's MCI do:
// - Positions are absolute disc addresses: track 1 normally begins at MSF
//   0:02.00, after the 150 frames of the lead-in, and a track begins at its
//   INDEX 01. Milliseconds count from the same origin; TMSF from a track's start.
// - The platform reports the length of the last track, and so of the disc, one
//   frame short: the disc's length is leadout - first track's start - 1, and
//   that is the ident a link file names the disc by.
// - A play covers [from, to): the frame at `to` is not played, it takes
//   ceil((to - from) * 1000 / 75) ms, and then the drive stops with its
//   position at `to`. A play whose start equals its end plays nothing: the
//   drive stops there. Without an end it plays to the frame before the leadout
//   (the frame that the one-short length leaves out); without a start it
//   plays from the position. A start at the leadout is taken as the frame before.
// - A start of a play or a seek in a data track moves to the start of the next
//   audio track, or to the frame before the leadout when none follows. A play
//   whose stretch runs into a data track stops where that track begins, as if
//   its end were there: a drive cannot play data as audio, and the audio
//   before it is what the request asked for.
// - A start or end outside the disc (before its first track, past its
//   leadout), a second of 60 or more, a frame of 75 or more, a track not on the
//   disc, or an end before the start fail with kErrOutOfRange and change
//   nothing. Without a readable disc (none, or the door open) the requests that
//   need one fail with kErrNotReady; the mode is then not ready or open.
// - A disc given as track lengths (InsertDisc: the --disc form, simwin's tests,
//   the Wine driver's settings) takes them as the platform reports them: the
//   tracks follow the lead-in end to end and the leadout lies one frame past the
//   reported end, so the ident is the sum of the lengths. An image's table of
//   contents (InsertToc, InsertImage) is taken as it is. One rule for all.
// - Time is a value the caller owns: every request carries "now" in ms. While
//   playing, the position moves 75 frames a second from the play's start.
// - Stop and pause keep the position. A pause is taken only while playing and
//   a resume only from a pause (else kErrHardware, as a drive with nothing to
//   hold or go on with); a status reports a pause as a stop, as Windows does,
//   though a resume still goes on. A seek stops the drive at its place. A new
//   disc, the door and closing a device end the play (the device's sound goes
//   with it). Each open device has its own time format, MSF when opened; mode
//   and position belong to the one drive that all devices share.
// - Notifications: one slot a drive. A request with kNotify that is carried
//   out owes one Notice: successful at once, or for a play when it has played
//   out. A later request ends a pending play's: superseded by a play or seek
//   with kNotify or another notify request of its device, aborted by any other
//   request that ends the play, failed when its disc goes. A refused request
//   owes none.
// - Milliseconds: frames * 1000 / 75 + 1, as Windows gives them (0:02.00 is
//   2001 ms); a time given in ms rounds to the nearest frame of (ms - 1).
// - What the drive puts out over time is in Drive::played: each play a
//   stretch, so front ends that put out audio (linkcheck --render, the driver
//   DLL) put out the same frames.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"

namespace cddrive {

// Messages.
inline constexpr uint32_t kOpen = 0x0803;
inline constexpr uint32_t kClose = 0x0804;
inline constexpr uint32_t kPlay = 0x0806;
inline constexpr uint32_t kSeek = 0x0807;
inline constexpr uint32_t kStop = 0x0808;
inline constexpr uint32_t kPause = 0x0809;
inline constexpr uint32_t kInfo = 0x080A;
inline constexpr uint32_t kGetDevCaps = 0x080B;
inline constexpr uint32_t kSet = 0x080D;
inline constexpr uint32_t kRecord = 0x080F;
inline constexpr uint32_t kSave = 0x0813;
inline constexpr uint32_t kStatus = 0x0814;
inline constexpr uint32_t kLoad = 0x0850;
inline constexpr uint32_t kResume = 0x0855;

// Flags.
inline constexpr uint32_t kNotify = 0x0001;
inline constexpr uint32_t kWait = 0x0002;
inline constexpr uint32_t kFrom = 0x0004;
inline constexpr uint32_t kTo = 0x0008;
inline constexpr uint32_t kTrack = 0x0010;
inline constexpr uint32_t kOpenShareable = 0x0100;
inline constexpr uint32_t kOpenElement = 0x0200;
inline constexpr uint32_t kOpenElementId = 0x0800;
inline constexpr uint32_t kOpenType = 0x2000;
inline constexpr uint32_t kOpenTypeId = 0x1000;
inline constexpr uint32_t kSeekToStart = 0x0100;
inline constexpr uint32_t kSeekToEnd = 0x0200;
inline constexpr uint32_t kStatusItem = 0x0100;
inline constexpr uint32_t kStatusStart = 0x0200;
inline constexpr uint32_t kGetDevCapsItem = 0x0100;
inline constexpr uint32_t kInfoProduct = 0x0100;
inline constexpr uint32_t kInfoUpc = 0x0400;
inline constexpr uint32_t kInfoIdentity = 0x0800;
inline constexpr uint32_t kSetDoorOpen = 0x0100;
inline constexpr uint32_t kSetDoorClosed = 0x0200;
inline constexpr uint32_t kSetTimeFormat = 0x0400;
inline constexpr uint32_t kSetAudio = 0x0800;
inline constexpr uint32_t kSetVideo = 0x1000;
inline constexpr uint32_t kSetOn = 0x2000;
inline constexpr uint32_t kSetOff = 0x4000;

// The channels of set audio (dwAudio).
inline constexpr uint32_t kAudioAll = 0;
inline constexpr uint32_t kAudioLeft = 1;
inline constexpr uint32_t kAudioRight = 2;

// Time formats.
inline constexpr uint32_t kFormatMilliseconds = 0;
inline constexpr uint32_t kFormatMsf = 2;
inline constexpr uint32_t kFormatTmsf = 10;
// In a log entry: the request went to no open device, so no format was in force.
inline constexpr uint32_t kFormatUnknown = 0xFFFFFFFF;

// Status items.
inline constexpr uint32_t kItemLength = 1;
inline constexpr uint32_t kItemPosition = 2;
inline constexpr uint32_t kItemNumberOfTracks = 3;
inline constexpr uint32_t kItemMode = 4;
inline constexpr uint32_t kItemMediaPresent = 5;
inline constexpr uint32_t kItemTimeFormat = 6;
inline constexpr uint32_t kItemReady = 7;
inline constexpr uint32_t kItemCurrentTrack = 8;
inline constexpr uint32_t kItemTypeTrack = 0x4001; // audio or other; needs a track

// Capability items.
inline constexpr uint32_t kCapsCanRecord = 1;
inline constexpr uint32_t kCapsHasAudio = 2;
inline constexpr uint32_t kCapsHasVideo = 3;
inline constexpr uint32_t kCapsDeviceType = 4;
inline constexpr uint32_t kCapsUsesFiles = 5;
inline constexpr uint32_t kCapsCompoundDevice = 6;
inline constexpr uint32_t kCapsCanEject = 7;
inline constexpr uint32_t kCapsCanPlay = 8;
inline constexpr uint32_t kCapsCanSave = 9;

// Modes.
inline constexpr uint32_t kModeNotReady = 524;
inline constexpr uint32_t kModeStop = 525;
inline constexpr uint32_t kModePlay = 526;
inline constexpr uint32_t kModePause = 529;
inline constexpr uint32_t kModeOpen = 530;

// Resource constants of replies, and the strings they stand for.
inline constexpr uint32_t kFalse = 531;
inline constexpr uint32_t kTrue = 532;
inline constexpr uint32_t kFormatNamesBase = 533; // + the format: "milliseconds", "msf", "tmsf"
inline constexpr uint32_t kDeviceTypeCdAudio = 516;
inline constexpr uint32_t kTrackAudio = 1088;
inline constexpr uint32_t kTrackOther = 1089;

// What a notification says of its command.
inline constexpr uint32_t kNotifySuccessful = 1;
inline constexpr uint32_t kNotifySuperseded = 2;
inline constexpr uint32_t kNotifyAborted = 4;
inline constexpr uint32_t kNotifyFailure = 8;

// Error numbers, the interface's own.
inline constexpr uint32_t kErrInvalidDeviceId = 257;     // no device open under that id
inline constexpr uint32_t kErrUnrecognizedCommand = 261; // a message the drive does not know
inline constexpr uint32_t kErrHardware = 262;
inline constexpr uint32_t kErrInvalidDeviceName = 263; // open of a type other than cdaudio
inline constexpr uint32_t kErrOutOfMemory = 264;       // too many devices open
inline constexpr uint32_t kErrParamOverflow = 268;     // a reply longer than its buffer
inline constexpr uint32_t kErrMissingParameter =
    273; // status without an item, set without a setting
inline constexpr uint32_t kErrUnsupportedFunction = 274; // an item or command a CD drive has not
inline constexpr uint32_t kErrNotReady = 276;            // no disc, or the door open
inline constexpr uint32_t kErrOutOfRange = 282;
inline constexpr uint32_t kErrFlagsNotCompatible = 284; // door open and closed at once
inline constexpr uint32_t kErrBadTimeFormat = 293;
inline constexpr uint32_t kErrInvalidFile = 296;        // an element that is not the drive
inline constexpr uint32_t kErrNullParameterBlock = 297; // a record the request needs is missing
inline constexpr uint32_t kErrNoIdentity = 350;         // a disc without a UPC

inline constexpr uint32_t kFramesPerSecond = 75;
inline constexpr uint32_t kMaxTracks = 99;
// The most frames that tracks of lengths as the platform reports them hold
// end to end: the drive adds the lead-in and the frame the last is short of.
inline constexpr uint32_t kMaxLengthsTotal = kMaxLeadout - kLeadInFrames - 1;
inline constexpr uint32_t kMaxDevices = 64;
// The log keeps this many entries and counts the rest in Drive::dropped.
inline constexpr size_t kLogLimit = size_t{1} << 18;

constexpr uint32_t Frames(uint32_t minute, uint32_t second, uint32_t frame) {
    return (minute * 60 + second) * kFramesPerSecond + frame;
}

// One request, with the record's fields already read. A front end fills only
// the fields that the flags name (from under kFrom, item under kStatusItem...);
// the drive reads no others.
struct Request {
    uint32_t device = 0;
    uint32_t message = 0;
    uint32_t flags = 0;
    bool hasRecord = false;   // a parameter record came with the request
    bool cdAudioType = false; // open: the record names the device type cdaudio
    char element = 0;         // open under kOpenElement: the element's first character
    uint64_t callback = 0;    // under kNotify: the record's dwCallback
    uint32_t from = 0;
    uint32_t to = 0; // play and seek
    uint32_t item = 0;
    uint32_t track = 0;
    uint32_t format = 0;
    uint32_t audio = 0;      // set under kSetAudio: the channel
    uint32_t bufferSize = 0; // info: characters the reply buffer holds; 0: no buffer
};

// How a front end that turns replies into text reads a status reply.
enum class Shape { Integer, Colonized3, Colonized4, Resource };

struct Reply {
    uint32_t error = 0;      // 0 on success
    uint32_t value = 0;      // status and capabilities: what a program finds in dwReturn
    uint32_t resourceId = 0; // under Shape::Resource: the string the value stands for
    Shape shape = Shape::Integer;
    uint32_t deviceId = 0; // open: the new device's id
    std::string text;      // info: the string that goes into the caller's buffer
};

// The reply that refuses a request with an MCI error and answers nothing.
inline Reply Fail(uint32_t error) {
    Reply reply;
    reply.error = error;
    return reply;
}

// One request as the drive saw it. Fields that do not apply (see the Has*
// functions) are 0.
struct LogEntry {
    uint64_t ms = 0;
    uint32_t device = 0;
    uint32_t message = 0;
    uint32_t flags = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t item = 0;
    uint32_t track = 0;
    uint32_t format = 0;
    uint32_t result = 0;
    uint32_t value = 0; // dwReturn of a status, the new id of an open
    uint32_t timeFormat =
        kFormatUnknown; // the device's format when it answered, to render positions
};

bool HasFrom(const LogEntry& entry);
bool HasTo(const LogEntry& entry);
bool HasItem(const LogEntry& entry);
bool HasTrack(const LogEntry& entry);
bool HasFormat(const LogEntry& entry);
bool HasReturn(const LogEntry& entry); // a successful status or open

// An injected failure: requests of `message` (and, for status, of `item`, 0 for
// any; and carrying every bit of `flags`) fail with `error` and change nothing.
// nth 0: every such request; n: only the n-th one from now on.
struct Fault {
    uint32_t message = 0;
    uint32_t error = 0;
    uint32_t item = 0;
    uint32_t flags = 0;
    uint32_t nth = 0;
    uint32_t seen = 0;
};

// One stretch of play as the drive put it out: from frame `from`, begun at
// `since` ms, through the frames before `end`. `until` is when a request left it
// early (a stop, a pause, another play, the door opened); kPlayedOut when it
// plays on, or played to its end. Front ends that put out audio read these.
inline constexpr uint64_t kPlayedOut = UINT64_MAX;
struct Stretch {
    uint64_t since = 0;
    uint32_t from = 0;
    uint32_t end = 0;
    uint64_t until = kPlayedOut;
};

// A notification the drive has for a program: its command with MCI_NOTIFY is
// done (or superseded, aborted, failed). The front end posts it to `callback`
// as MM_MCINOTIFY for the device's id.
struct Notice {
    uint32_t device = 0;
    uint64_t callback = 0;
    uint32_t status = 0;
};

// The notification a play with MCI_NOTIFY is owed when it ends.
struct Pending {
    bool active = false;
    uint32_t device = 0;
    uint64_t callback = 0;
};

struct Drive {
    std::vector<uint32_t> trackStart; // absolute frame of each track's INDEX 01
    std::vector<bool> trackAudio;     // false: a data track, which a play does not play
    uint32_t leadout = 0;             // absolute frame past the last track; 0: no disc
    std::string catalog;              // the disc's UPC; empty when it has none
    std::shared_ptr<Image> image;     // the disc's audio, when it came from an image
    char letter = 'D';                // the drive letter, the one element that opens it
    bool doorOpen = false;
    uint32_t motion = kModeStop;          // stop, play or pause, while a disc is readable
    uint32_t head = 0;                    // position; while playing, where the play began
    uint64_t since = 0;                   // while playing: when it began
    uint32_t playEnd = 0;                 // while playing or paused: the frame it stops before
    uint32_t audioOff = 0;                // channels set off: bit 0 left, bit 1 right
    std::map<uint32_t, uint32_t> devices; // open device id -> its time format
    Pending pending;                      // the current play's notification
    std::vector<Notice> notices;          // for the front end to post, in order
    std::vector<Fault> faults;
    std::vector<LogEntry> log;
    uint64_t dropped = 0;
    std::vector<Stretch> played; // in order; a reader takes them; kept up to kLogLimit
};

// Loads a disc of this table of contents and closes the door; the drive stops
// at its first track's start. False, and nothing changes, for a disc no drive
// could hold: no track, more than kMaxTracks, starts out of order or at or past
// the leadout, a last track of fewer than two frames, or a leadout past
// kMaxLeadout.
bool InsertToc(Drive& drive, const Toc& toc);
// The same with the image's table of contents; the drive keeps the image, so
// that front ends can read the audio of what it plays.
bool InsertImage(Drive& drive, std::shared_ptr<Image> image);
// The table of contents of a disc whose audio tracks have these lengths as the
// platform reports them (see the top); no tracks when no drive could hold it.
Toc TocOfLengths(const std::vector<uint32_t>& trackFrames);
// InsertToc(drive, TocOfLengths(trackFrames)).
bool InsertDisc(Drive& drive, const std::vector<uint32_t>& trackFrames);
// Takes the disc out with the door closed: the drive is not ready.
void RemoveDisc(Drive& drive);
// Opens the door; the disc stays in the tray and comes back when it closes.
void OpenDoor(Drive& drive);
void CloseDoor(Drive& drive);
void AddFault(Drive& drive, const Fault& fault);

// Carries out one request at time nowMs and logs it.
Reply Send(Drive& drive, const Request& request, uint64_t nowMs);
// Brings the drive to nowMs without a request: a play that has played out
// stops and owes its notification (in drive.notices).
void Poll(Drive& drive, uint64_t nowMs);

// What the drive does at nowMs: stop, play, pause, not ready or open. A status
// request reports a pause as a stop (ReportedMode).
uint32_t ModeAt(const Drive& drive, uint64_t nowMs);
uint32_t ReportedMode(const Drive& drive, uint64_t nowMs);
uint32_t PositionAt(const Drive& drive, uint64_t nowMs); // absolute frame

// One log entry as one JSON object on one line (no newline), e.g.
// {"ms": 0, "device": 1, "msg": 2054, "flags": 8, "to": 1262284, "result": 0}
std::string ToJson(const LogEntry& entry);
// One log entry for a timeline, e.g.
// 12.345s [1] MCI_PLAY flags=0x000C from=T1 0:00.00 to=T2 3:59.74 -> 0
std::string ToText(const LogEntry& entry);
// "MCI_PLAY" and the like; null for a message the drive does not know.
const char* MessageName(uint32_t message);

} // namespace cddrive
