// The drive as a state machine and as the whole CD audio device: every
// (mode, command) pair with its answer and next mode; the notification slot;
// every status item, capability and info string; seek; set audio and video;
// the element that opens the drive.
#include "cddrive/cddrive.h"
#include "cddrive/status.h"

#include <gtest/gtest.h>

#include "tests/unit/cddrive/drive_fixture.h"
#include "tests/unit/cddrive/words.h"

#include <functional>
#include <string>
#include <vector>

namespace cddrive {
namespace {

// Two tracks of 1:00.00 and 0:30.00 after the lead-in: track 2 starts at
// 1:02.00, the leadout one frame past 1:32.00.
const std::vector<uint32_t> kDisc = {Frames(1, 0, 0), Frames(0, 30, 0)};
// Track 2 starts at frame 150 + 4500 = 4650 and lasts 2250 frames; with the one frame more the
// leadout is 6901. Reported lengths and ends leave that frame out, which is why the seek cases
// below expect kLeadout - 1.
const uint32_t kLeadout = Frames(1, 32, 1);

struct Machine : DriveFixture {
    Machine() : DriveFixture(kDisc) {}
};

// The same drive for a table's cases, one fresh drive a case.
struct Rig : Machine {
    // gtest calls SetUp only for a fixture it makes itself, so a Rig built inside a test calls it
    // on its own. TestBody is pure virtual in testing::Test and needs a body before a Rig can be
    // made.
    Rig() { SetUp(); }
    void TestBody() override {}
};

// --- the state machine ------------------------------------------------------------------

enum Mode { kNoDisc, kDoorOpen, kStopped, kPlaying, kPaused, kModes };
const char* const kModeNames[] = {"no disc", "door open", "stopped", "playing", "paused"};

// Brings a fresh drive to the mode, and does nothing for kStopped, the mode a drive with a disc
// starts in. A failed ASSERT here returns from Enter only: the calling test goes on and its checks
// run against the wrong mode.
void Enter(Machine& m, Mode mode) {
    if (mode == kNoDisc) RemoveDisc(m.drive);
    if (mode == kDoorOpen) OpenDoor(m.drive);
    if (mode == kPlaying || mode == kPaused) {
        ASSERT_EQ(m.Play(kFrom, Msf(0, 10, 0)).error, 0u);
    }
    // The clock is in milliseconds. A pause comes one second into the play, at 0:11.00, and the
    // command under test another second later; the play has no end given and runs on to the
    // disc's, so it is still going then.
    m.now = 1000;
    if (mode == kPaused) {
        ASSERT_EQ(m.To(kPause).error, 0u);
    }
    m.now = 2000;
}

struct Command {
    const char* name;
    std::function<uint32_t(Machine&)> run;
};

// The order is that of kTable's columns. A command added here needs an Outcome in each row at the
// same place: a row left short compiles, and its missing last entries become {0, 0}.
const Command kCommands[] = {
    {"play from", [](Machine& m) { return m.Play(kFrom, Msf(0, 20, 0)).error; }},
    {"play on", [](Machine& m) { return m.Play(0).error; }},
    {"stop", [](Machine& m) { return m.To(kStop).error; }},
    {"pause", [](Machine& m) { return m.To(kPause).error; }},
    {"resume", [](Machine& m) { return m.To(kResume).error; }},
    {"seek", [](Machine& m) { return m.Seek(kSeekToStart).error; }},
    {"door open", [](Machine& m) { return m.To(kSet, kSetDoorOpen).error; }},
    {"door closed", [](Machine& m) { return m.To(kSet, kSetDoorClosed).error; }},
    {"close", [](Machine& m) { return m.To(kClose).error; }},
    {"new disc", [](Machine& m) { return InsertDisc(m.drive, kDisc) ? 0u : 1u; }},
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

struct Outcome {
    uint32_t error;
    uint32_t next; // ModeAt afterwards
};

constexpr uint32_t R = kErrNotReady;
constexpr uint32_t H = kErrHardware;
// In kTable a refusal leaves the mode as it was: R answers in the two rows without a disc to read,
// H a pause or resume that does not fit the mode. Closing an open door gives ST, since the disc is
// still inside; with no disc the same command leaves NR.
constexpr uint32_t NR = kModeNotReady, OP = kModeOpen, ST = kModeStop, PL = kModePlay,
                   PA = kModePause;

// Rows: the mode before; columns: kCommands in order.
const Outcome kTable[kModes][kCommandCount] = {
    // play from, play on, stop,   pause,  resume, seek,   door open, closed, close,  new disc
    {{R, NR}, {R, NR}, {R, NR}, {R, NR}, {R, NR}, {R, NR}, {0, OP}, {0, NR}, {0, NR}, {0, ST}},
    {{R, OP}, {R, OP}, {R, OP}, {R, OP}, {R, OP}, {R, OP}, {0, OP}, {0, ST}, {0, OP}, {0, ST}},
    {{0, PL}, {0, PL}, {0, ST}, {H, ST}, {H, ST}, {0, ST}, {0, OP}, {0, ST}, {0, ST}, {0, ST}},
    {{0, PL}, {0, PL}, {0, ST}, {0, PA}, {H, PL}, {0, ST}, {0, OP}, {0, PL}, {0, ST}, {0, ST}},
    {{0, PL}, {0, PL}, {0, ST}, {H, PA}, {0, PL}, {0, ST}, {0, OP}, {0, PA}, {0, ST}, {0, ST}},
};

TEST(StateMachine, EveryModeAndCommandAnswersAsARealDrive) {
    for (int mode = 0; mode < kModes; ++mode) {
        for (size_t c = 0; c < kCommandCount; ++c) {
            SCOPED_TRACE(std::string(kModeNames[mode]) + ", " + kCommands[c].name);
            Rig m;
            Enter(m, static_cast<Mode>(mode));
            EXPECT_EQ(kCommands[c].run(m), kTable[mode][c].error);
            // The mode is asked at the same now as the command was sent, so no play can run out in
            // between.
            EXPECT_EQ(ModeAt(m.drive, m.now), kTable[mode][c].next);
            // A status never says paused: Windows reports a pause as a stop.
            uint32_t reported = kTable[mode][c].next == PA ? ST : kTable[mode][c].next;
            EXPECT_EQ(ReportedMode(m.drive, m.now), reported);
        }
    }
}

// A refused pause leaves nothing to resume: no stale stretch plays, on a
// fresh disc or after a disc change.
TEST_F(Machine, APauseOfAStoppedDriveIsRefusedAndNoStaleStretchResumes) {
    EXPECT_EQ(To(kPause).error, kErrHardware);
    EXPECT_EQ(To(kResume).error, kErrHardware);
    EXPECT_TRUE(drive.played.empty());
    ASSERT_EQ(Play(kFrom | kTo, Msf(0, 10, 0), Msf(0, 20, 0)).error, 0u);
    now = 1000;
    ASSERT_EQ(To(kPause).error, 0u);
    // The new disc holds 0:05.00 of audio, so the paused stretch up to 0:20.00 does not exist on
    // it. If the drive kept it, the resume would play past the leadout.
    ASSERT_TRUE(InsertDisc(drive, {Frames(0, 5, 0)}));
    EXPECT_EQ(drive.playEnd, drive.head) << "a new disc forgets the play";
    EXPECT_EQ(To(kResume).error, kErrHardware);
    EXPECT_EQ(drive.played.size(), 1u);
}

TEST_F(Machine, AResumeAfterAPauseReportedAsStoppedGoesOnToThePlaysEnd) {
    ASSERT_EQ(Format(kFormatMsf).error, 0u);
    ASSERT_EQ(Play(kFrom | kTo, Msf(0, 10, 0), Msf(0, 20, 0)).error, 0u);
    // Four seconds in, the head is at 0:14.00 with six seconds left. The pause holds it there
    // while the clock goes on to 9000, and a resume at 9000 ends at 15000: at 14999 the drive
    // still plays, at 15000 it has stopped at 0:20.00.
    now = 4000;
    ASSERT_EQ(To(kPause).error, 0u);
    EXPECT_EQ(Status(kItemMode).value, kModeStop);
    now = 9000;
    EXPECT_EQ(Status(kItemPosition).value, Msf(0, 14, 0));
    ASSERT_EQ(To(kResume).error, 0u);
    now = 14999;
    EXPECT_EQ(Status(kItemMode).value, kModePlay);
    now = 15000;
    EXPECT_EQ(Status(kItemMode).value, kModeStop);
    EXPECT_EQ(Status(kItemPosition).value, Msf(0, 20, 0));
}

// --- notifications ------------------------------------------------------------------------

// A play of 0:10.00 taken with notify at 0, then `then` at 1 s; what each
// notification said, in order, once the play would have ended.
struct NoticeCase {
    const char* name;
    std::function<uint32_t(Machine&)> then;
    std::vector<uint32_t> notices;
};

TEST(Notifications, OnePerRequestInOneSlot) {
    const uint32_t S = kNotifySuccessful, U = kNotifySuperseded, A = kNotifyAborted,
                   F = kNotifyFailure;
    // A play that still owes a notice loses it as superseded to a play, seek or status with
    // notify, and the newcomer's own notice follows. Without notify, a play or seek aborts it, as
    // pause, close and the door do here. Stop aborts it even with notify. A plain status and a
    // refused command leave it alone, so it is posted at the play's end.
    const NoticeCase cases[] = {
        {"heard to its end", [](Machine&) { return 0u; }, {S}},
        {"stop", [](Machine& m) { return m.To(kStop).error; }, {A}},
        {"stop with notify", [](Machine& m) { return m.To(kStop, kNotify).error; }, {A, S}},
        {"pause", [](Machine& m) { return m.To(kPause).error; }, {A}},
        {"a play without notify",
         [](Machine& m) { return m.Play(kFrom, Msf(0, 40, 0)).error; },
         {A}},
        {"a play with notify",
         [](Machine& m) {
             // This play lasts one second from 1000, so its own notice is due by the Poll at
             // 60000.
             return m.Play(kFrom | kTo | kNotify, Msf(0, 40, 0), Msf(0, 41, 0)).error;
         },
         {U, S}},
        {"a seek", [](Machine& m) { return m.Seek(kSeekToStart).error; }, {A}},
        {"a seek with notify",
         [](Machine& m) { return m.Seek(kSeekToEnd | kNotify).error; },
         {U, S}},
        {"a status with notify",
         [](Machine& m) { return m.Status(kItemMode, 0, kStatusItem | kNotify).error; },
         {U, S}},
        {"a status without notify", [](Machine& m) { return m.Status(kItemMode).error; }, {S}},
        {"close", [](Machine& m) { return m.To(kClose).error; }, {A}},
        {"the door", [](Machine& m) { return m.To(kSet, kSetDoorOpen).error; }, {A}},
        {"the disc taken out",
         [](Machine& m) {
             // The disc is pulled by hand, not by a command, so there is no error to hand on; the
             // play fails, where the door command only aborts it.
             RemoveDisc(m.drive);
             return 0u;
         },
         {F}},
        {"a refused resume with notify",
         [](Machine& m) { return m.To(kResume, kNotify).error; },
         {S}},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig m;
        ASSERT_EQ(m.Play(kFrom | kTo | kNotify, Msf(0, 10, 0), Msf(0, 20, 0)).error, 0u);
        EXPECT_TRUE(m.Notices().empty()) << "a play owes its notice until it ends";
        m.now = 1000;
        c.then(m);
        m.now = 60000;
        // 60000 lies far past the first play's end at 10000. Poll is given the time so that a play
        // that has run out can post its notice.
        Poll(m.drive, m.now);
        EXPECT_EQ(m.Notices(), c.notices);
    }
}

TEST_F(Machine, ImmediateCommandsNotifyAtOnceAndRefusedOnesNotAtAll) {
    EXPECT_EQ(Open(kOpenType | kNotify).deviceId, 2u);
    ASSERT_EQ(drive.notices.size(), 1u);
    EXPECT_EQ(drive.notices[0].device, 2u) << "an open's notice is the new device's";
    // The list was read directly above, for the device, so it is emptied by hand; Notices()
    // empties it itself, or the check after the stop below would see two.
    drive.notices.clear();
    EXPECT_EQ(To(kPause, kNotify).error, kErrHardware);
    EXPECT_EQ(Seek(kNotify).error, kErrMissingParameter);
    EXPECT_TRUE(Notices().empty()) << "a refused command posts nothing";
    // From and to are the same place, so the play is over when it starts and its notice comes
    // without a Poll.
    EXPECT_EQ(Play(kFrom | kTo | kNotify, Msf(0, 10, 0), Msf(0, 10, 0)).error, 0u);
    EXPECT_EQ(Notices(), std::vector<uint32_t>{kNotifySuccessful}) << "a play of nothing is done";
    EXPECT_EQ(To(kStop, kNotify).error, 0u);
    EXPECT_EQ(Notices(), std::vector<uint32_t>{kNotifySuccessful});
    // A stop needs no values, so a missing record does not refuse it, unlike the set audio further
    // down.
    Request bare = Make(kStop, kNotify);
    bare.hasRecord = false;
    EXPECT_EQ(Send(bare).error, 0u);
    EXPECT_TRUE(Notices().empty()) << "no record, no window to tell";
}

// --- status items ------------------------------------------------------------------------

TEST_F(Machine, EveryStatusItemInEveryFormatWithItsFlagRules) {
    // Milliseconds are one above the quotient: frame 150 gives 150 * 1000 / 75 + 1 = 2001. The
    // disc's length counts the two tracks, 6750 frames, without the lead-in or the last frame
    // before the leadout. A length has no track part, so under TMSF it is given as MSF. A refused
    // row expects value 0 and Shape::Integer.
    struct Case {
        const char* name;
        uint32_t format;
        uint32_t item;
        uint32_t flags;
        uint32_t track;
        uint32_t error;
        uint32_t value;
        Shape shape;
    } cases[] = {
        {"position at the start, ms rounded as Windows does", kFormatMilliseconds, kItemPosition,
         kStatusItem, 0, 0, 2001, Shape::Integer},
        {"position, MSF", kFormatMsf, kItemPosition, kStatusItem, 0, 0, Msf(0, 2, 0),
         Shape::Colonized3},
        {"position, TMSF", kFormatTmsf, kItemPosition, kStatusItem, 0, 0, Tmsf(1, 0, 0, 0),
         Shape::Colonized4},
        {"start of the disc", kFormatMsf, kItemPosition, kStatusItem | kStatusStart, 0, 0,
         Msf(0, 2, 0), Shape::Colonized3},
        {"start of track 2", kFormatMsf, kItemPosition, kStatusItem | kTrack, 2, 0, Msf(1, 2, 0),
         Shape::Colonized3},
        {"start with a track", kFormatMsf, kItemPosition, kStatusItem | kStatusStart | kTrack, 1,
         kErrFlagsNotCompatible, 0, Shape::Integer},
        {"position of track 3", kFormatMsf, kItemPosition, kStatusItem | kTrack, 3, kErrOutOfRange,
         0, Shape::Integer},
        {"length of track 2, as MSF under TMSF", kFormatTmsf, kItemLength, kStatusItem | kTrack, 2,
         0, Msf(0, 30, 0), Shape::Colonized3},
        {"length of the disc in ms", kFormatMilliseconds, kItemLength, kStatusItem, 0, 0,
         Frames(1, 30, 0) * 1000 / 75 + 1, Shape::Integer},
        {"number of tracks", kFormatTmsf, kItemNumberOfTracks, kStatusItem, 0, 0, 2,
         Shape::Integer},
        {"current track", kFormatTmsf, kItemCurrentTrack, kStatusItem, 0, 0, 1, Shape::Integer},
        {"media present", kFormatTmsf, kItemMediaPresent, kStatusItem, 0, 0, 1, Shape::Resource},
        {"ready", kFormatTmsf, kItemReady, kStatusItem, 0, 0, 1, Shape::Resource},
        {"time format", kFormatTmsf, kItemTimeFormat, kStatusItem, 0, 0, kFormatTmsf,
         Shape::Resource},
        {"mode", kFormatTmsf, kItemMode, kStatusItem, 0, 0, kModeStop, Shape::Resource},
        {"type of track 1", kFormatTmsf, kItemTypeTrack, kStatusItem | kTrack, 1, 0, kTrackAudio,
         Shape::Resource},
        {"type without a track", kFormatTmsf, kItemTypeTrack, kStatusItem, 0, kErrMissingParameter,
         0, Shape::Integer},
        {"type of track 0", kFormatTmsf, kItemTypeTrack, kStatusItem | kTrack, 0, kErrOutOfRange, 0,
         Shape::Integer},
        {"an item of no CD drive", kFormatTmsf, 0x4002, kStatusItem, 0, kErrUnsupportedFunction, 0,
         Shape::Integer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Format(c.format).error, 0u);
        Reply reply = Status(c.item, c.track, c.flags);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.value, c.value);
        EXPECT_EQ(reply.shape, c.shape);
    }
    // The time format is still that of the last row, kFormatTmsf; a row added at the end with
    // another format would break this line.
    EXPECT_EQ(Status(kItemTimeFormat).resourceId, kFormatNamesBase + kFormatTmsf);
    EXPECT_EQ(Status(kItemReady).resourceId, kTrue);
}

TEST_F(Machine, TheCurrentTrackFollowsThePlayAndDataTracksReadAsOther) {
    // From 1:01.00 two seconds of play reach 1:03.00, one second into track 2.
    ASSERT_EQ(Play(kFrom, Msf(1, 1, 0)).error, 0u);
    now = 2000;
    EXPECT_EQ(Status(kItemCurrentTrack).value, 2u);
    Toc extra = TocOfLengths(kDisc);
    extra.tracks[1].audio = false;
    ASSERT_TRUE(InsertToc(drive, extra));
    Reply type = Status(kItemTypeTrack, 2);
    EXPECT_EQ(type.value, kTrackOther);
    EXPECT_EQ(type.resourceId, kTrackOther);
}

TEST_F(Machine, WithoutADiscOnlyTheDrivesOwnItemsAnswer) {
    // The disc is still in the drive, yet an open door makes it count as absent.
    OpenDoor(drive);
    EXPECT_EQ(Status(kItemMediaPresent).value, 0u);
    EXPECT_EQ(Status(kItemMediaPresent).resourceId, kFalse);
    EXPECT_EQ(Status(kItemReady).value, 0u);
    EXPECT_EQ(Status(kItemTimeFormat).error, 0u);
    EXPECT_EQ(Status(kItemMode).value, kModeOpen);
    for (uint32_t item : {kItemLength, kItemPosition, kItemNumberOfTracks, kItemCurrentTrack}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(Status(item).error, kErrNotReady);
    }
}

// --- seek ---------------------------------------------------------------------------------

TEST_F(Machine, ASeekStopsTheDriveAtItsPlace) {
    // The last place a seek can reach is frame 6900, 1:32.00; 6901, the leadout, is refused.
    // 0:01.74 is frame 149, one before track 1. Track 2 starts at 1:02.00, so ten seconds into it
    // is 1:12.00. 12001 ms comes out as frame 900, as 12001 * 75 / 1000 drops its fraction.
    struct Case {
        const char* name;
        uint32_t format;
        uint32_t flags;
        uint32_t to;
        uint32_t error;
        uint32_t at; // absolute frame afterwards
    } cases[] = {
        {"no place", kFormatMsf, 0, 0, kErrMissingParameter, Frames(0, 10, 0)},
        {"start and end", kFormatMsf, kSeekToStart | kSeekToEnd, 0, kErrFlagsNotCompatible,
         Frames(0, 10, 0)},
        {"start and a place", kFormatMsf, kSeekToStart | kTo, 0, kErrFlagsNotCompatible,
         Frames(0, 10, 0)},
        {"to start", kFormatMsf, kSeekToStart, 0, 0, Frames(0, 2, 0)},
        {"to end: the last track's reported end", kFormatMsf, kSeekToEnd, 0, 0, kLeadout - 1},
        {"to the last track's end, MSF", kFormatMsf, kTo, Msf(1, 32, 0), 0, kLeadout - 1},
        {"one frame past it", kFormatMsf, kTo, Msf(1, 32, 1), kErrOutOfRange, Frames(0, 10, 0)},
        {"into the lead-in", kFormatMsf, kTo, Msf(0, 1, 74), kErrOutOfRange, Frames(0, 10, 0)},
        {"TMSF", kFormatTmsf, kTo, Tmsf(2, 0, 10, 0), 0, Frames(1, 12, 0)},
        {"ms", kFormatMilliseconds, kTo, 12001, 0, Frames(0, 12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Format(c.format).error, 0u);
        // The same place in each format, 0:10.00: eight seconds into track 1, which starts at
        // 0:02.00, or 10001 ms with the added one.
        ASSERT_EQ(Play(kFrom, c.format == kFormatTmsf  ? Tmsf(1, 0, 8, 0)
                              : c.format == kFormatMsf ? Msf(0, 10, 0)
                                                       : 10001)
                      .error,
                  0u);
        EXPECT_EQ(Seek(c.flags, c.to).error, c.error);
        // now stands still through the test, so a refused seek leaves the play at 0:10.00 and
        // running, and a good one shows exactly the place asked for.
        EXPECT_EQ(PositionAt(drive, now), c.at);
        EXPECT_EQ(ModeAt(drive, now), c.error == 0 ? kModeStop : kModePlay);
        // Ends the play a refused seek left running, so the next row starts from a stopped drive.
        ASSERT_EQ(To(kStop).error, 0u);
    }
}

// --- set ----------------------------------------------------------------------------------

TEST_F(Machine, SetAudioMutesAChannelAndSetVideoIsIgnored) {
    // The rows share one drive and build on each other, so their order counts: all off gives 3,
    // right on takes it back to 1, and the refused rows leave that 1. off is a mask with left as 1
    // and right as 2, while audio is a selector, so 3 there is no channel at all.
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t audio;
        uint32_t error;
        uint32_t off; // channels off afterwards
    } cases[] = {
        {"left off", kSetAudio | kSetOff, kAudioLeft, 0, 1},
        {"all off", kSetAudio | kSetOff, kAudioAll, 0, 3},
        {"right on", kSetAudio | kSetOn, kAudioRight, 0, 1},
        {"neither on nor off", kSetAudio, kAudioLeft, kErrMissingParameter, 1},
        {"on and off", kSetAudio | kSetOn | kSetOff, kAudioLeft, kErrFlagsNotCompatible, 1},
        {"a channel a CD has not", kSetAudio | kSetOff, 3, kErrOutOfRange, 1},
        {"video on", kSetVideo | kSetOn, 0, 0, 1},
        {"video alone", kSetVideo, 0, 0, 1},
        {"on alone", kSetOn, 0, kErrMissingParameter, 1},
        {"all on", kSetAudio | kSetOn, kAudioAll, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request r = Make(kSet, c.flags);
        r.audio = c.audio;
        EXPECT_EQ(Send(r).error, c.error);
        EXPECT_EQ(drive.audioOff, c.off);
    }
    EXPECT_EQ(Format(kFormatTmsf).error, 0u);
    // Unlike stop, set audio must read its channel from the record, so without one it is refused.
    Request bare = Make(kSet, kSetAudio | kSetOff);
    bare.hasRecord = false;
    EXPECT_EQ(Send(bare).error, kErrNullParameterBlock);
}

// --- capabilities and info ---------------------------------------------------------------

TEST_F(Machine, CapabilitiesAreThoseOfACdAudioDevice) {
    struct Case {
        uint32_t item;
        uint32_t value;
        uint32_t resource;
    } cases[] = {
        {kCapsCanPlay, 1, kTrue},    {kCapsHasAudio, 1, kTrue},
        {kCapsCanEject, 1, kTrue},   {kCapsDeviceType, kDeviceTypeCdAudio, kDeviceTypeCdAudio},
        {kCapsUsesFiles, 0, kFalse}, {kCapsCompoundDevice, 0, kFalse},
        {kCapsHasVideo, 0, kFalse},  {kCapsCanRecord, 0, kFalse},
        {kCapsCanSave, 0, kFalse},
    };
    RemoveDisc(drive); // a drive's own: no disc needed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Request r = Make(kGetDevCaps, kGetDevCapsItem);
        r.item = c.item;
        Reply reply = Send(r);
        EXPECT_EQ(reply.error, 0u);
        EXPECT_EQ(reply.value, c.value);
        EXPECT_EQ(reply.resourceId, c.resource);
    }
    // No item named at all is a missing parameter; an item the device does not know is an
    // unsupported function, as are the commands it lacks.
    EXPECT_EQ(To(kGetDevCaps).error, kErrMissingParameter);
    Request unknown = Make(kGetDevCaps, kGetDevCapsItem);
    unknown.item = 10;
    EXPECT_EQ(Send(unknown).error, kErrUnsupportedFunction);
    EXPECT_EQ(To(kRecord).error, kErrUnsupportedFunction);
    EXPECT_EQ(To(kSave).error, kErrUnsupportedFunction);
}

TEST(MediaIdentity, IsTheNumberWindowsMakesOfTheTableOfContents) {
    Drive drive;
    // Tracks at 0:02.00 and 4:02.00, leadout at 4:32.10: the two starts as
    // MSF words (0x000200 + 0x040200) and, with fewer than three tracks, the
    // first start's frame (0) and the frames from it to the leadout (20260).
    Toc two{{{1, true, 150}, {2, true, 18150}}, 20410, "", ""};
    ASSERT_TRUE(InsertToc(drive, two));
    EXPECT_EQ(MediaIdentity(drive), 0x000200u + 0x040200u + 20260u);
    // Three tracks at 0:02.05, 1:00.00, 2:30.74: the starts alone.
    Toc three{{{1, true, 155}, {2, true, 4500}, {3, true, 11324}}, 20000, "", ""};
    ASSERT_TRUE(InsertToc(drive, three));
    // Each word has the minute, second and frame in a byte of its own: 2:30.74 is 0x02, 0x1E,
    // 0x4A. With three tracks the leadout has no part in the sum.
    EXPECT_EQ(MediaIdentity(drive), 0x000205u + 0x010000u + 0x021E4Au);
}

TEST_F(Machine, InfoGivesTheProductTheIdentityAndTheUpcInTheCallersBuffer) {
    // The identity is expected as MediaIdentity's number in decimal, taken while the fixture's
    // disc is in. The short buffer has no room for the product's text, which must give an error.
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t buffer;
        uint32_t error;
        std::string text;
    } cases[] = {
        {"product", kInfoProduct, 64, 0, "Ostrine Pelavo virtual CD drive"},
        {"identity", kInfoIdentity, 64, 0, std::to_string(MediaIdentity(drive))},
        {"no UPC in the sheet", kInfoUpc, 64, kErrNoIdentity, ""},
        {"no item", 0, 64, kErrMissingParameter, ""},
        {"a buffer too short", kInfoProduct, 10, kErrParamOverflow, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request r = Make(kInfo, c.flags);
        r.bufferSize = c.buffer;
        Reply reply = Send(r);
        EXPECT_EQ(reply.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(reply.text, c.text);
        }
    }
    Toc toc = TocOfLengths(kDisc);
    toc.catalog = "0724384260927";
    ASSERT_TRUE(InsertToc(drive, toc));
    Request upc = Make(kInfo, kInfoUpc);
    // The 13 digits and a terminator fill this buffer exactly.
    upc.bufferSize = 14;
    EXPECT_EQ(Send(upc).text, "0724384260927");
    RemoveDisc(drive);
    // The same request with its item swapped: without a disc there is nothing to identify.
    upc.flags = kInfoIdentity;
    EXPECT_EQ(Send(upc).error, kErrNotReady);
}

// --- elements -----------------------------------------------------------------------------

TEST_F(Machine, OnlyTheDrivesLetterOpensItAsAnElement) {
    // The letter is matched without regard to case, and another one is answered as an invalid
    // file. An element given as an id is refused even with the right letter.
    drive.letter = 'E';
    struct Case {
        const char* name;
        uint32_t flags;
        char element;
        uint32_t error;
    } cases[] = {
        {"its letter", kOpenType | kOpenElement, 'E', 0},
        {"its letter in lower case", kOpenType | kOpenElement, 'e', 0},
        {"another letter", kOpenType | kOpenElement, 'D', kErrInvalidFile},
        {"a backslash", kOpenType | kOpenElement, '\\', kErrInvalidFile},
        {"an element by id", kOpenType | kOpenElement | kOpenElementId, 'E',
         kErrFlagsNotCompatible},
        {"no element", kOpenType, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Open(c.flags, c.element);
        EXPECT_EQ(reply.error, c.error);
        if (reply.error == 0) {
            // An open makes a device of its own, so the close has to name the id from the reply;
            // else the open devices would pile up from row to row.
            Request close = Make(kClose);
            close.device = reply.deviceId;
            Send(close);
        }
    }
}

} // namespace
} // namespace cddrive
