// The virtual CD drive model on its own: device ids, time formats, status
// replies, playing against the caller's clock, range errors, the door, faults
// and the log.
#include "cddrive/cddrive.h"
#include "cddrive/log.h"

#include <gtest/gtest.h>

#include "tests/unit/cddrive/drive_fixture.h"
#include "tests/unit/cddrive/words.h"

#include <numeric>
#include <string>
#include <vector>

namespace cddrive {
namespace {

// Three tracks of 4:00.00, 3:30.10 and 0:02.05 as the platform reports them:
// after the lead-in, with the leadout one frame past the reported end.
const std::vector<uint32_t> kDisc = {Frames(4, 0, 0), Frames(3, 30, 10), Frames(0, 2, 5)};
// The three tracks add up to 18000 + 15760 + 155 = 33915 frames, which is 7:32.15. Change this
// along with kDisc, because nothing here computes one from the other.
const uint32_t kDiscFrames = Frames(7, 32, 15); // the disc's reported length
// An absolute frame, 150 + 33915 + 1 = 34066. The last frame on the disc is therefore 34065, and
// tests write it as kLeadout - 1.
const uint32_t kLeadout = kLeadInFrames + kDiscFrames + 1;

// Packs an absolute frame for a request under MSF: 4500 frames make a minute and 75 a second.
// Frame 34067 gives 7 minutes, 454 % 60 = 34 seconds and 17 frames. Minutes are not wrapped at 60.
uint32_t MsfOf(uint32_t frames) {
    return Msf(frames / 4500, frames / 75 % 60, frames % 75);
}

// gtest builds a new object for each test, so one test's drive, log and clock never reach the
// next. The base's SetUp has already opened device 1, and that open is also the first entry in the
// log.
struct DriveTest : DriveFixture {
    DriveTest() : DriveFixture(kDisc) {}
};

TEST_F(DriveTest, DeviceIdsAreSmallNonZeroAndReleasedOnClose) {
    EXPECT_EQ(Open().deviceId, 2u) << "a second open gives a new id";
    // To sends to device 1 unless told otherwise, so this closes the device SetUp opened and
    // leaves device 2 alone.
    EXPECT_EQ(To(kClose).error, 0u);
    EXPECT_EQ(To(kClose).error, kErrInvalidDeviceId) << "closed ids are gone";
    EXPECT_EQ(To(kStop).error, kErrInvalidDeviceId);
    EXPECT_EQ(To(kStop, 0, 2).error, 0u);
    // Id 2 is still open here, so getting 1 back shows that a freed id is used again before a
    // higher one is handed out.
    EXPECT_EQ(Open().deviceId, 1u) << "the lowest free id comes back";
    EXPECT_EQ(To(kStop, 0, 0).error, kErrInvalidDeviceId);
    // Device 1 is open again by now, and 0x10001 has 1 in its low 16 bits. A lookup that cut ids
    // to 16 bits would find that device and succeed.
    EXPECT_EQ(To(kStop, 0, 0x10001).error, kErrInvalidDeviceId) << "ids are compared whole";
}

TEST_F(DriveTest, OpenRefusesOtherTypesMissingRecordsAndTooManyDevices) {
    EXPECT_EQ(Open(kOpenType | kWait, 0, false).error, kErrInvalidDeviceName);
    // Built by hand because Make always sets hasRecord. The type is valid here, so the missing
    // record is what gets it refused.
    Request bare;
    bare.message = kOpen;
    bare.flags = kOpenType;
    bare.cdAudioType = true;
    EXPECT_EQ(Send(bare).error, kErrNullParameterBlock);
    // Device 1 already counts towards the limit, so this opens kMaxDevices - 1 more. The ASSERT
    // inside also ends the loop: if an open failed, the size would stop growing and the condition
    // would hold for good.
    while (drive.devices.size() < kMaxDevices)
        ASSERT_EQ(Open().error, 0u);
    EXPECT_EQ(Open().error, kErrOutOfMemory);
}

TEST_F(DriveTest, EachDeviceHoldsItsOwnTimeFormat) {
    // This device is never given a format, so it shows the one a device starts with. The same disc
    // start reads 0:02.00 here under MSF, and track 1, 0:00.00 on device 1.
    uint32_t second = Open().deviceId;
    ASSERT_EQ(Format(kFormatTmsf).error, 0u);
    EXPECT_EQ(Status(kItemPosition).value, Tmsf(1, 0, 0, 0));
    EXPECT_EQ(Status(kItemPosition, 0, kStatusItem, second).value, Msf(0, 2, 0));
    EXPECT_EQ(Format(3).error, kErrBadTimeFormat) << "frames are not a CD format";
    EXPECT_EQ(drive.devices[1], kFormatTmsf) << "a refused format changes nothing";
}

TEST_F(DriveTest, StatusRepliesInTheDevicesTimeFormat) {
    // Parked at track 2, 1:02.03.
    ASSERT_EQ(Format(kFormatTmsf).error, 0u);
    // The play and the pause are both sent at time 0, so no frame goes by and the position stays
    // exactly on the frame asked for.
    ASSERT_EQ(Play(kFrom, Tmsf(2, 1, 2, 3)).error, 0u);
    ASSERT_EQ(To(kPause).error, 0u);
    // 150 + 18000 + 4653 = 22803, an absolute frame. Under MSF it reads 5:04.03, and in
    // milliseconds 22803 * 1000 / 75 + 1 = 304041.
    const uint32_t parked = kLeadInFrames + Frames(4, 0, 0) + Frames(1, 2, 3);
    // Status adds kTrack for a track other than 0, so the row for track 0 has to put that flag in
    // itself; without it the request would ask for the whole disc. Failing rows expect a value of
    // 0 as well as their error.
    struct Case {
        const char* name;
        uint32_t format, item, track, flags;
        uint32_t error, value;
    } cases[] = {
        {"disc length under MSF", kFormatMsf, kItemLength, 0, kStatusItem, 0, Msf(7, 32, 15)},
        {"disc length under TMSF is MSF", kFormatTmsf, kItemLength, 0, kStatusItem, 0,
         Msf(7, 32, 15)},
        {"track length under TMSF is MSF", kFormatTmsf, kItemLength, 2, kStatusItem, 0,
         Msf(3, 30, 10)},
        {"track length under MSF", kFormatMsf, kItemLength, 3, kStatusItem, 0, Msf(0, 2, 5)},
        {"disc length in ms, one late as Windows counts", kFormatMilliseconds, kItemLength, 0,
         kStatusItem, 0, kDiscFrames * 1000 / 75 + 1},
        {"position under TMSF", kFormatTmsf, kItemPosition, 0, kStatusItem, 0, Tmsf(2, 1, 2, 3)},
        {"position under MSF is absolute, after the lead-in", kFormatMsf, kItemPosition, 0,
         kStatusItem, 0, Msf(5, 4, 3)},
        {"position in ms", kFormatMilliseconds, kItemPosition, 0, kStatusItem, 0,
         parked * 1000 / 75 + 1},
        {"a track's start", kFormatTmsf, kItemPosition, 3, kStatusItem, 0, Tmsf(3, 0, 0, 0)},
        {"number of tracks", kFormatTmsf, kItemNumberOfTracks, 0, kStatusItem | kWait, 0, 3},
        {"mode: paused reads as stopped", kFormatMsf, kItemMode, 0, kStatusItem, 0, kModeStop},
        {"track 0", kFormatTmsf, kItemLength, 0, kStatusItem | kTrack, kErrOutOfRange, 0},
        {"track past the last", kFormatTmsf, kItemLength, 4, kStatusItem, kErrOutOfRange, 0},
        {"an item the drive does not answer", kFormatTmsf, 9999, 0, kStatusItem,
         kErrUnsupportedFunction, 0},
        {"no item", kFormatTmsf, kItemMode, 0, 0, kErrMissingParameter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format changes under a paused drive from row to row, so the position rows also show
        // that a new format changes how the place is written and not the place itself.
        ASSERT_EQ(Format(c.format).error, 0u);
        Reply reply = Status(c.item, c.track, c.flags);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.value, c.value);
    }
}

TEST_F(DriveTest, PlayingAdvances75FramesASecondAndStopsAtItsEnd) {
    ASSERT_EQ(Format(kFormatTmsf).error, 0u);
    now = 1000;
    // T1 0:10.00 to T1 0:12.00: 150 frames, 2 s, the end frame left out.
    ASSERT_EQ(Play(kFrom | kTo, Tmsf(1, 0, 10, 0), Tmsf(1, 0, 12, 0)).error, 0u);
    // Track 1 begins right after the lead-in, so a time within it becomes an absolute frame by
    // adding 150.
    const uint32_t track1 = kLeadInFrames;
    // Elapsed frames are (ms - 1000) * 75 / 1000, rounded down. At 1013 that is 0.975, still the
    // first frame; at 1014 it is 1.05, the second. At 2999 it is 149.925, frame 149 of 150, and at
    // 3000 the end is reached.
    struct Sample {
        uint64_t ms;
        uint32_t mode, position;
    } samples[] = {
        {1000, kModePlay, track1 + Frames(0, 10, 0)},  {1013, kModePlay, track1 + Frames(0, 10, 0)},
        {1014, kModePlay, track1 + Frames(0, 10, 1)},  {2000, kModePlay, track1 + Frames(0, 11, 0)},
        {2999, kModePlay, track1 + Frames(0, 11, 74)}, {3000, kModeStop, track1 + Frames(0, 12, 0)},
        {90000, kModeStop, track1 + Frames(0, 12, 0)},
    };
    // These calls pass their own time and send no request. Mode and position follow from the
    // play's start and the time given, so nothing has to tick in between, and the jump to 90000
    // still gives the end frame.
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.ms);
        EXPECT_EQ(ModeAt(drive, s.ms), s.mode);
        EXPECT_EQ(PositionAt(drive, s.ms), s.position);
    }
    // Requests take their time from the fixture's clock, which still stands at 1000, so it has to
    // move before Status can see the end.
    now = 3000;
    EXPECT_EQ(Status(kItemMode).value, kModeStop);
    EXPECT_EQ(Status(kItemPosition).value, Tmsf(1, 0, 12, 0));
}

TEST_F(DriveTest, PauseAndStopHoldThePositionAndAPlayWithoutStartResumesThere) {
    // The device is still under MSF, whose times are absolute: 1:00.00 is frame 4500, counted with
    // the lead-in. That is why the positions below are plain Frames values with no kLeadInFrames
    // added.
    ASSERT_EQ(Play(kFrom, Msf(1, 0, 0)).error, 0u);
    now = 2000;
    ASSERT_EQ(To(kPause).error, 0u);
    // The play ran for 2 s, 150 frames, before the pause. The 58 s that follow must add nothing to
    // 1:02.00.
    now = 60000;
    EXPECT_EQ(PositionAt(drive, now), Frames(1, 2, 0));
    // ModeAt tells a pause from a stop, while a status request for the mode reports both as
    // stopped.
    EXPECT_EQ(ModeAt(drive, now), kModePause);
    // With neither kFrom nor kTo the play starts where the drive stands. One second from 1:02.00
    // brings it to 1:03.00 by the stop at 61000.
    ASSERT_EQ(Play(0).error, 0u);
    now = 61000;
    ASSERT_EQ(To(kStop).error, 0u);
    EXPECT_EQ(PositionAt(drive, now + 5000), Frames(1, 3, 0));
    EXPECT_EQ(ModeAt(drive, now), kModeStop);
    // Without an end it runs to the frame before the leadout.
    ASSERT_EQ(Play(0).error, 0u);
    // From frame 4725 to 34065 there are 29340 frames, or 391200 ms. The extra millisecond covers
    // a division that rounds down, so the play has surely ended at this time.
    now += uint64_t{kLeadout - 1 - Frames(1, 3, 0)} * 1000 / 75 + 1;
    EXPECT_EQ(Status(kItemMode).value, kModeStop);
    EXPECT_EQ(PositionAt(drive, now), kLeadout - 1);
}

TEST_F(DriveTest, ResumeGoesOnFromThePauseToThePlaysOwnEnd) {
    EXPECT_EQ(To(kResume).error, kErrHardware) << "stopped: nothing to resume";
    // 750 frames, 10 s. The pause at 4000 comes after 300 of them, at 1:04.00, and leaves 450
    // frames, or 6 s, to go.
    ASSERT_EQ(Play(kFrom | kTo, Msf(1, 0, 0), Msf(1, 10, 0)).error, 0u);
    now = 4000;
    ASSERT_EQ(To(kPause).error, 0u);
    now = 9000;
    // Resumed at 9000 with 6 s left, the play ends at 15000. The checks at 14900 and 16000 lie on
    // either side of that.
    ASSERT_EQ(To(kResume).error, 0u);
    EXPECT_EQ(ModeAt(drive, now), kModePlay);
    EXPECT_EQ(PositionAt(drive, now), Frames(1, 4, 0));
    now = 10000;
    // The refused resume must not disturb the running play: one second after 9000 the position is
    // 1:05.00, as if nothing had been sent.
    EXPECT_EQ(To(kResume).error, kErrHardware) << "playing: nothing to resume";
    EXPECT_EQ(PositionAt(drive, now), Frames(1, 5, 0));
    // On to the paused play's end, and no further.
    EXPECT_EQ(ModeAt(drive, 14900), kModePlay);
    EXPECT_EQ(ModeAt(drive, 16000), kModeStop);
    EXPECT_EQ(PositionAt(drive, 16000), Frames(1, 10, 0));
    // A resume is recorded as a play of its own, with its own start frame and time, so a reader of
    // the list needs no knowledge of pauses.
    ASSERT_EQ(drive.played.size(), 2u);
    EXPECT_EQ(drive.played[1].from, Frames(1, 4, 0));
    EXPECT_EQ(drive.played[1].since, 9000u);
    // The missing disc is looked at before the mode: the error is kErrNotReady and not the
    // kErrHardware a stopped drive gives above.
    OpenDoor(drive);
    EXPECT_EQ(To(kResume).error, kErrNotReady);
}

TEST_F(DriveTest, PlaysThatNameNoFrameOnTheDiscFailAndChangeNothing) {
    // A row gives 0 for the value whose flag it leaves out. Each wrong field is refused by its own
    // range, even where plain arithmetic would land on the disc: track 1 at second 60 would be one
    // minute in. Track 3 starts at frame 33910, so its 0:02.07 is 34067, one past the leadout. The
    // 14 ms in the last row is more than one frame, so rounding down cannot bring the time back to
    // the leadout, which is a valid start.
    struct Case {
        const char* name;
        uint32_t format, flags, from, to, error;
    } cases[] = {
        {"second 60", kFormatTmsf, kFrom, Tmsf(1, 0, 60, 0), 0, kErrOutOfRange},
        {"second 75", kFormatTmsf, kFrom, Tmsf(1, 0, 75, 0), 0, kErrOutOfRange},
        {"frame 75", kFormatTmsf, kTo, 0, Tmsf(1, 0, 0, 75), kErrOutOfRange},
        {"track 0", kFormatTmsf, kFrom, Tmsf(0, 0, 0, 0), 0, kErrOutOfRange},
        {"track 200", kFormatTmsf, kTo, 0, Tmsf(200, 0, 0, 0), kErrOutOfRange},
        {"track 255 from a packed -1", kFormatTmsf, kFrom, Tmsf(255, 0, 0, 0), 0, kErrOutOfRange},
        {"TMSF past the leadout", kFormatTmsf, kFrom, Tmsf(3, 0, 2, 7), 0, kErrOutOfRange},
        {"end before start", kFormatTmsf, kFrom | kTo, Tmsf(2, 0, 0, 1), Tmsf(2, 0, 0, 0),
         kErrOutOfRange},
        {"MSF in the lead-in", kFormatMsf, kFrom, Msf(0, 1, 74), 0, kErrOutOfRange},
        {"MSF past the leadout", kFormatMsf, kTo, 0, MsfOf(kLeadout + 1), kErrOutOfRange},
        {"ms past the leadout", kFormatMilliseconds, kFrom, (kLeadout + 1) * 1000 / 75 + 14, 0,
         kErrOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format is set first because it decides how the play's numbers are read; the same 32
        // bits mean different places under TMSF, MSF and milliseconds.
        ASSERT_EQ(Format(c.format).error, 0u);
        EXPECT_EQ(Play(c.flags, c.from, c.to).error, c.error);
        // One drive serves all rows, so a refused play that moved or started anything would also
        // fail the rows after it. The list of plays is checked once, after the last row.
        EXPECT_EQ(ModeAt(drive, now), kModeStop);
        EXPECT_EQ(PositionAt(drive, now), kLeadInFrames);
    }
    EXPECT_TRUE(drive.played.empty());
}

// Loads a disc of this table of contents and opens device 1 on it.
bool LoadAndOpen(Drive& drive, const Toc& toc) {
    // A new device reads times as MSF, which is why the callers write frames with MsfOf and never
    // set a format.
    Request open;
    open.message = kOpen;
    open.hasRecord = open.cdAudioType = true;
    // A refused table of contents ends the && early, so no device is opened on it.
    return InsertToc(drive, toc) && Send(drive, open, 0).error == 0;
}

// What a play request plays, on a disc with data tracks: frames [from, to),
// the start moved out of a data track, the end moved to a data track's start.
TEST(DrivePlays, CoverTheirStretchAsARealDriveDoes) {
    // An entry holds the track's number, whether it is audio, and its first frame. Tracks 1 and 2
    // are audio from 150 to 1999, 3 is data from 2000 to 2999, 4 is audio from 3000 to 3999, and 5
    // is data up to the last frame, 4999.
    Toc toc;
    toc.tracks = {
        {1, true, 150}, {2, true, 1000}, {3, false, 2000}, {4, true, 3000}, {5, false, 4000}};
    toc.leadout = 5000;
    // Stands for a value left out, whose flag is then not set. It is far above any frame on this
    // disc, so it cannot clash with a real one.
    const uint32_t kNone = UINT32_MAX;
    // Order is judged on the frames as given, before the start is moved. From 2500 to 2600 is
    // therefore no error, though the start moves to 3000 and lies past the end; it plays nothing
    // and leaves the drive at 3000.
    struct Case {
        const char* name;
        uint32_t from, to; // absolute frames; kNone: not given
        uint32_t error;
        uint32_t playFrom, playEnd; // the stretch played; equal: nothing
    } cases[] = {
        {"from and to: the end frame is not played", 150, 300, 0, 150, 300},
        {"across tracks", 900, 1100, 0, 900, 1100},
        {"start equal to end plays nothing", 500, 500, 0, 500, 500},
        {"a start in a data track begins at the next audio track", 2500, 3500, 0, 3000, 3500},
        {"a stretch into a data track stops where it begins", 1500, 3500, 0, 1500, 2000},
        {"without an end: to the next data track", 3500, kNone, 0, 3500, 4000},
        {"a start and end inside one data track play nothing", 2500, 2600, 0, 3000, 3000},
        {"a start in the last track, data: the disc's last frame", 4500, kNone, 0, 4999, 4999},
        {"a start in the lead-in", 149, 300, kErrOutOfRange, 0, 0},
        {"an end past the leadout", 150, 5001, kErrOutOfRange, 0, 0},
        {"an end before the start", 300, 299, kErrOutOfRange, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new drive for each row, so the list of plays and the position hold this row's play
        // alone.
        Drive drive;
        ASSERT_TRUE(LoadAndOpen(drive, toc));
        Request play;
        play.device = 1;
        play.message = kPlay;
        play.hasRecord = true;
        play.flags = (c.from != kNone ? kFrom : 0) | (c.to != kNone ? kTo : 0);
        play.from = c.from != kNone ? MsfOf(c.from) : 0;
        play.to = c.to != kNone ? MsfOf(c.to) : 0;
        EXPECT_EQ(Send(drive, play, 1000).error, c.error);
        // Nothing may be left behind by an error: no recorded play, and the drive still at the
        // first track's start. The row's playFrom and playEnd are not used.
        if (c.error != 0) {
            EXPECT_TRUE(drive.played.empty());
            EXPECT_EQ(PositionAt(drive, 1000), 150u) << "a refused play changes nothing";
            continue;
        }
        // Equal ends give 0, a play that succeeds without playing. It adds nothing to the list of
        // plays, but the drive still moves to playEnd.
        const uint32_t frames = c.playEnd - c.playFrom;
        EXPECT_EQ(drive.played.size(), frames ? 1u : 0u);
        if (frames) {
            EXPECT_EQ(drive.played[0].from, c.playFrom);
            EXPECT_EQ(drive.played[0].end, c.playEnd);
        }
        // The first millisecond at which the last frame is over, rounded up by the + 74. For 200
        // frames, 2666.67 ms becomes 2667, so the end is at 3667; for 150 frames it is exactly
        // 3000.
        const uint64_t ends = 1000 + (uint64_t{frames} * 1000 + 74) / 75;
        // With no frames, ends is 1000 and this looks one millisecond before the request, where
        // the mode must be stopped too.
        EXPECT_EQ(ModeAt(drive, ends - 1), frames ? kModePlay : kModeStop);
        EXPECT_EQ(ModeAt(drive, ends), kModeStop);
        EXPECT_EQ(PositionAt(drive, ends + 1000), c.playEnd) << "stopped at its end";
    }
}

// Where a seek or a play leaves the drive on discs with data tracks: out of a
// data track to the next audio track's start, or to the disc's last frame when
// none follows, and the current track is the one it stands in.
TEST(DriveSeeks, StepOutOfDataTracksAsARealDriveDoes) {
    // Track 1 is data from 150 to 999, and track 2 is audio from 1000 to the last frame, 1999. A
    // way out of the data track exists, unlike on the next disc.
    Toc dataFirst;
    dataFirst.tracks = {{1, false, 150}, {2, true, 1000}};
    dataFirst.leadout = 2000;
    Toc extra; // a CD-Extra: its data track last
    extra.tracks = {{1, true, 150}, {2, true, 1000}, {3, false, 2000}};
    extra.leadout = 3000;
    const uint32_t kNone = UINT32_MAX;
    // The rows expect no error: a place inside a data track is a valid target, and the drive
    // settles elsewhere. On the second disc no audio follows the data track, so a target of 2500
    // ends at 2999, the leadout less one, still in track 3.
    struct Case {
        const char* name;
        const Toc* toc;
        uint32_t message, flags;
        uint32_t at;                // absolute frame of the seek's to or the play's from
        uint32_t position, current; // where the drive stands after, and its track
    } cases[] = {
        {"seek to start: past a first data track", &dataFirst, kSeek, kSeekToStart, kNone, 1000, 2},
        {"seek into a first data track", &dataFirst, kSeek, kTo, 500, 1000, 2},
        {"seek to end of a CD-Extra stays at its last frame", &extra, kSeek, kSeekToEnd, kNone,
         2999, 3},
        {"seek into the last data track: the last frame", &extra, kSeek, kTo, 2500, 2999, 3},
        {"seek into audio stays", &extra, kSeek, kTo, 1500, 1500, 2},
        {"play from the last data track: nothing, at the last frame", &extra, kPlay, kFrom, 2000,
         2999, 3},
        {"play from a first data track starts the audio", &dataFirst, kPlay, kFrom, 150, 1000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive drive;
        ASSERT_TRUE(LoadAndOpen(drive, *c.toc));
        Request request;
        request.device = 1;
        request.message = c.message;
        request.hasRecord = true;
        request.flags = c.flags;
        // The same frame goes into both fields, and the flags decide which of them the request
        // reads. For kSeekToStart and kSeekToEnd neither flag is set and the 0 is not used.
        request.to = request.from = c.at != kNone ? MsfOf(c.at) : 0;
        ASSERT_EQ(Send(drive, request, 1000).error, 0u);
        // Looked at in the same millisecond as the request, before a play could advance, so a play
        // row shows where it began.
        EXPECT_EQ(PositionAt(drive, 1000), c.position);
        Request current;
        current.device = 1;
        current.message = kStatus;
        current.hasRecord = true;
        current.flags = kStatusItem;
        current.item = kItemCurrentTrack;
        EXPECT_EQ(Send(drive, current, 1000).value, c.current);
    }
}

// The ends of the disc: the last frame plays from a start at or before the
// leadout; a play without an end leaves it out, as the one-short length does.
TEST_F(DriveTest, TheLastFramePlaysOnlyWithAnEndAtTheLeadout) {
    ASSERT_EQ(Format(kFormatTmsf).error, 0u);
    // Track 3 starts at frame 33910, so 0:02.05 is 34065, the last frame, and 0:02.06 is 34066,
    // the leadout. Since the end frame is left out, the play has to name the leadout to cover one
    // frame.
    EXPECT_EQ(Play(kFrom | kTo, Tmsf(3, 0, 2, 5), Tmsf(3, 0, 2, 6)).error, 0u);
    ASSERT_EQ(drive.played.size(), 1u);
    EXPECT_EQ(drive.played.back().from, kLeadout - 1);
    EXPECT_EQ(drive.played.back().end, kLeadout);
    // The start is drawn back to 34065, and the end of a play that names none is also 34065, so
    // the stretch is empty.
    EXPECT_EQ(Play(kFrom, Tmsf(3, 0, 2, 6)).error, 0u) << "a start at the leadout";
    EXPECT_EQ(drive.played.size(), 1u) << "to the frame before the leadout: nothing";
    EXPECT_EQ(PositionAt(drive, now), kLeadout - 1);
    // Start and end are the same, yet this is not an empty play: the start is drawn back to the
    // last frame while the end stays at the leadout, which leaves one frame to play.
    EXPECT_EQ(Play(kFrom | kTo, Tmsf(3, 0, 2, 6), Tmsf(3, 0, 2, 6)).error, 0u);
    EXPECT_EQ(drive.played.back().from, kLeadout - 1);
    EXPECT_EQ(drive.played.back().end, kLeadout);
}

TEST_F(DriveTest, WithoutAReadableDiscOnlyTheModeAnswers) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the drive comes
        // in as their argument.
        void (*state)(Drive&);
        uint32_t mode;
    } cases[] = {
        {"door open", [](Drive& d) { OpenDoor(d); }, kModeOpen},
        {"no disc", [](Drive& d) { RemoveDisc(d); }, kModeNotReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.state(drive);
        // Device 1 stays open while the door is open or the disc is gone. The errors below come
        // from the missing disc, not from the device id.
        EXPECT_EQ(Status(kItemMode).value, c.mode);
        EXPECT_EQ(Status(kItemLength).error, kErrNotReady);
        EXPECT_EQ(Status(kItemPosition).error, kErrNotReady);
        EXPECT_EQ(Status(kItemNumberOfTracks).error, kErrNotReady);
        EXPECT_EQ(Play(0).error, kErrNotReady);
        EXPECT_EQ(To(kPause).error, kErrNotReady);
        EXPECT_EQ(To(kStop).error, kErrNotReady);
        EXPECT_EQ(Format(kFormatTmsf).error, 0u) << "the format is the device's, not the disc's";
        // Puts the disc back so that the next row starts from a drive that could answer. It needs
        // no new open, as device 1 outlives the change of disc.
        ASSERT_TRUE(InsertDisc(drive, kDisc));
    }
}

// What was played, as front ends that put out audio read it: each play a
// stretch, cut where a request ended it early, whole when it ran to its end
// or plays on.
TEST_F(DriveTest, EachPlayIsAStretchCutWhereARequestEndsIt) {
    // Nine frames last 120 ms, so this play is long over when the next one comes at 1000, and that
    // request has nothing to cut.
    ASSERT_EQ(Play(kFrom | kTo, Msf(1, 0, 0), Msf(1, 0, 9)).error, 0u); // runs to its end
    now = 1000;
    ASSERT_EQ(Play(kFrom, Msf(2, 0, 0)).error, 0u);
    now = 3000;
    ASSERT_EQ(To(kPause).error, 0u);
    now = 4000;
    ASSERT_EQ(To(kPause).error, kErrHardware) << "pausing while paused is refused, cuts nothing";
    // The refused pause left the position alone: 2 s from 2:00.00 is 150 frames, and this play
    // starts at Frames(2, 0, 150), which is 2:02.00.
    ASSERT_EQ(Play(0).error, 0u);
    now = 5000;
    // A new play ends the running one without a stop in between. Both meet at 5000, as the until
    // of one stretch and the since of the next.
    ASSERT_EQ(Play(kFrom, Msf(0, 10, 0)).error, 0u);
    now = 5500;
    ASSERT_EQ(To(kStop).error, 0u);
    ASSERT_EQ(Play(kFrom, Msf(0, 2, 0)).error, 0u);
    now = 6000;
    // Opening the door cuts a play as a stop does. The clock stands still through the close and
    // the next play, so the cut and the new start share the time 6000.
    ASSERT_EQ(To(kSet, kSetDoorOpen).error, 0u);
    ASSERT_EQ(To(kSet, kSetDoorClosed).error, 0u);
    ASSERT_EQ(Play(kFrom, Msf(0, 3, 0)).error, 0u); // plays on
    EXPECT_EQ(Play(kFrom, Msf(99, 0, 0)).error, kErrOutOfRange) << "a refused play cuts nothing";
    // since and until are clock times; from and end are disc frames. A cut sets until and leaves
    // end as planned, so what was heard has to be worked out: 2:00.00 from 1000 to 3000 is 2000 *
    // 75 / 1000 = 150 frames. kPlayedOut marks a stretch no request cut.
    struct Expected {
        uint64_t since;
        uint32_t from, end;
        uint64_t until;
    } expected[] = {
        {0, Frames(1, 0, 0), Frames(1, 0, 9), kPlayedOut},
        {1000, Frames(2, 0, 0), kLeadout - 1, 3000},
        {4000, Frames(2, 0, 150), kLeadout - 1, 5000},
        {5000, Frames(0, 10, 0), kLeadout - 1, 5500},
        {5500, Frames(0, 2, 0), kLeadout - 1, 6000},
        {6000, Frames(0, 3, 0), kLeadout - 1, kPlayedOut},
    };
    // Has to be an ASSERT: with fewer plays than expected, the loop below would read past the end
    // of the list.
    ASSERT_EQ(drive.played.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drive.played[i].since, expected[i].since);
        EXPECT_EQ(drive.played[i].from, expected[i].from);
        EXPECT_EQ(drive.played[i].end, expected[i].end);
        EXPECT_EQ(drive.played[i].until, expected[i].until);
    }
}

TEST_F(DriveTest, TheDoorOpensStopsAndClosesBackToTheDiscsStart) {
    ASSERT_EQ(Play(kFrom, Msf(1, 0, 0)).error, 0u);
    EXPECT_EQ(To(kSet, kSetDoorOpen).error, 0u);
    EXPECT_EQ(Status(kItemMode).value, kModeOpen);
    // The time with the door open counts for nothing. After the close the drive is stopped at the
    // first frame, 0:02.00, neither at the 1:00.00 it was playing from nor further on.
    now = 500000;
    EXPECT_EQ(To(kSet, kSetDoorClosed).error, 0u);
    EXPECT_EQ(Status(kItemMode).value, kModeStop);
    EXPECT_EQ(Status(kItemPosition).value, Msf(0, 2, 0));
    // The two door flags contradict each other, so they are refused together, and a set request
    // with no flag at all lacks its parameter. A message the drive does not know has an error of
    // its own.
    EXPECT_EQ(To(kSet, kSetDoorOpen | kSetDoorClosed).error, kErrFlagsNotCompatible);
    EXPECT_EQ(To(kSet, 0).error, kErrMissingParameter);
    EXPECT_EQ(To(0x0857).error, kErrUnrecognizedCommand);
}

TEST(InsertDisc, RefusesDiscsNoDriveCouldHold) {
    // The rows come in pairs around a limit: 99 and 100 tracks, the greatest total and one frame
    // more. The last row's lengths add up to 16 in 32 bits, so a sum that wrapped would pass for a
    // very short disc.
    struct Case {
        const char* name;
        std::vector<uint32_t> tracks;
        bool accepted;
    } cases[] = {
        {"no track", {}, false},
        {"a track of no frames", {100, 0, 100}, false},
        {"99 tracks", std::vector<uint32_t>(99, 75), true},
        {"100 tracks", std::vector<uint32_t>(100, 75), false},
        {"the longest disc: its last frame at 99:59.74", {kMaxLengthsTotal}, true},
        {"one frame longer", {kMaxLengthsTotal - 10, 11}, false},
        {"a sum that would wrap", {0xFFFFFFF0u, 0x20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive drive;
        // A disc of 75 frames goes in first, with its leadout at 150 + 75 + 1 = 226. A refused row
        // must still show that number.
        ASSERT_TRUE(InsertDisc(drive, {75}));
        EXPECT_EQ(InsertDisc(drive, c.tracks), c.accepted);
        // The uint64_t start value makes the whole sum 64 bits wide. A plain 0 would add in int,
        // where the large rows do not fit.
        uint64_t total = std::accumulate(c.tracks.begin(), c.tracks.end(), uint64_t{0});
        EXPECT_EQ(drive.leadout, kLeadInFrames + (c.accepted ? total : 75u) + 1)
            << "a refused disc leaves the old one";
    }
}

// A table of contents as an image gives it: lengths from the starts, the last
// track's and the disc's one frame short; what no drive could hold refused.
TEST(InsertToc, ReportsLengthsOneFrameShortAndRefusesWhatNoDriveHolds) {
    // The first track starts at 182, not at 150, so a drive that took the lead-in's length for
    // granted would report wrong lengths and a wrong start.
    Toc toc;
    toc.tracks = {{1, true, 182}, {2, false, 1000}, {3, true, 2000}};
    toc.leadout = 2500;
    Drive drive;
    ASSERT_TRUE(LoadAndOpen(drive, toc));
    // Track 0 stands for the whole disc: 2500 - 182 - 1 = 2317 frames. Tracks 1 and 2 run in full
    // to the next start, 818 and 1000 frames, and only the last loses one, 499.
    const struct {
        uint32_t track, frames;
    } lengths[] = {{0, 2500 - 182 - 1}, {1, 1000 - 182}, {2, 1000}, {3, 2500 - 2000 - 1}};
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.track);
        Request status;
        status.device = 1;
        status.message = kStatus;
        status.hasRecord = true;
        status.flags = kStatusItem | (l.track ? kTrack : 0);
        status.item = kItemLength;
        status.track = l.track;
        EXPECT_EQ(Send(drive, status, 0).value, MsfOf(l.frames));
    }
    EXPECT_EQ(PositionAt(drive, 0), 182u) << "stopped at the first track";

    // The last track of one frame is refused because its length, reported one short, would be 0. A
    // start must lie after the one before it and ahead of the leadout, so equal values fail as
    // well.
    const struct {
        const char* name;
        std::vector<TocTrack> tracks;
        uint32_t leadout;
    } refused[] = {
        {"no track", {}, 2500},
        {"starts out of order", {{1, true, 150}, {2, true, 150}}, 2500},
        {"a start at the leadout", {{1, true, 150}, {2, true, 2500}}, 2500},
        {"a last track of one frame", {{1, true, 150}, {2, true, 2499}}, 2500},
        {"a last frame past 99:59.74", {{1, true, 150}}, kMaxLeadout + 1},
        {"100 tracks", std::vector<TocTrack>(100, TocTrack{}), 2500},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        Toc bad;
        bad.tracks = r.tracks;
        // The size check in the condition makes this run for the row of 100 tracks alone. Its
        // starts become 150 to 249, in order and below the leadout, so they give no reason for the
        // refusal.
        for (size_t i = 0; r.tracks.size() == 100 && i < 100; ++i)
            bad.tracks[i].start = 150 + static_cast<uint32_t>(i);
        bad.leadout = r.leadout;
        EXPECT_FALSE(InsertToc(drive, bad));
        EXPECT_EQ(drive.leadout, 2500u) << "the old disc stays";
    }
}

TEST_F(DriveTest, InjectedFaultsFailTheirRequestsAndChangeNothing) {
    // With no nth, item or flags given, the fault meets each play request, whatever it asks for.
    AddFault(drive, Fault{kPlay, kErrHardware});
    Fault second;
    second.message = kStatus;
    second.item = kItemPosition;
    // Counts only the requests that match the fault's other fields: the first position passes, the
    // length in between is not counted, the second position fails and the third passes again.
    second.nth = 2;
    second.error = kErrNotReady;
    AddFault(drive, second);
    Fault waiting;
    waiting.message = kStatus;
    waiting.flags = kWait;
    // The number is handed back as it is, with no need to be one of the drive's own errors.
    waiting.error = 999;
    AddFault(drive, waiting);

    EXPECT_EQ(Play(kFrom, Msf(1, 0, 0)).error, kErrHardware);
    EXPECT_EQ(Play(0).error, kErrHardware) << "every play";
    EXPECT_EQ(ModeAt(drive, now), kModeStop);
    EXPECT_EQ(Status(kItemPosition).error, 0u);
    EXPECT_EQ(Status(kItemLength).error, 0u) << "other items do not count";
    EXPECT_EQ(Status(kItemPosition).error, kErrNotReady) << "the second position";
    EXPECT_EQ(Status(kItemPosition).error, 0u) << "only the second";
    EXPECT_EQ(Status(kItemMode, 0, kStatusItem | kWait).error, 999u) << "by flags";
    // Device 7 was never opened, yet the injected error comes back instead of kErrInvalidDeviceId.
    // The log below records that error like any other result.
    EXPECT_EQ(To(kPlay, 0, 7).error, kErrHardware) << "before the device is looked at";
    EXPECT_EQ(drive.log.back().result, kErrHardware);
}

TEST_F(DriveTest, LogsEveryRequestAsJsonAndAsText) {
    ASSERT_EQ(Format(kFormatTmsf).error, 0u);
    // The clock moves once, so the open from SetUp and the format carry 0 and the rest 12345,
    // which the text form writes as 12.345s.
    now = 12345;
    // The end shows how TMSF is packed, with the track in the lowest byte: 2 + 3 * 256 + 29 *
    // 65536 + 74 * 16777216 = 1243415298, the number in the JSON line.
    Play(kFrom | kTo, Tmsf(1, 0, 0, 0), Tmsf(2, 3, 29, 74));
    Request garbage;
    garbage.device = 1;
    garbage.message = kPlay;
    garbage.flags = kTo;
    garbage.hasRecord = true;
    garbage.from = 0xDEAD; // not under kFrom: never read, never logged
    garbage.to = Tmsf(2, 0, 0, 0);
    Send(garbage);
    Status(kItemLength, 2);
    Status(kItemMode);
    // There is no track 9. A failed request is logged with its error and without a return field,
    // as the expected lines show.
    Status(kItemLength, 9);
    To(kClose);
    // The device was closed just before, so this fails with 257. It is still logged under the id
    // it named.
    To(kStop);
    std::vector<std::string> json, text;
    for (const LogEntry& entry : drive.log) {
        json.push_back(ToJson(entry));
        text.push_back(ToText(entry));
    }
    // A value appears only where the request's flags name it, and numbers stay as packed: 663043
    // is 3 + 30 * 256 + 10 * 65536, the length 3:30.10 of the text form. The first entry is the
    // open from SetUp.
    std::vector<std::string> expectedJson = {
        R"({"ms": 0, "device": 0, "msg": 2051, "flags": 8194, "result": 0, "return": 1})",
        R"({"ms": 0, "device": 1, "msg": 2061, "flags": 1024, "format": 10, "result": 0})",
        R"({"ms": 12345, "device": 1, "msg": 2054, "flags": 12, "from": 1, "to": 1243415298, "result": 0})",
        R"({"ms": 12345, "device": 1, "msg": 2054, "flags": 8, "to": 2, "result": 0})",
        R"({"ms": 12345, "device": 1, "msg": 2068, "flags": 272, "item": 1, "track": 2, "result": 0, "return": 663043})",
        R"({"ms": 12345, "device": 1, "msg": 2068, "flags": 256, "item": 4, "result": 0, "return": 526})",
        R"({"ms": 12345, "device": 1, "msg": 2068, "flags": 272, "item": 1, "track": 9, "result": 282})",
        R"({"ms": 12345, "device": 1, "msg": 2052, "flags": 0, "result": 0})",
        R"({"ms": 12345, "device": 1, "msg": 2056, "flags": 0, "result": 257})",
    };
    std::vector<std::string> expectedText = {
        "0.000s [0] MCI_OPEN flags=0x2002 -> 0 = device 1",
        "0.000s [1] MCI_SET flags=0x0400 format=TMSF -> 0",
        "12.345s [1] MCI_PLAY flags=0x000C from=T1 0:00.00 to=T2 3:29.74 -> 0",
        "12.345s [1] MCI_PLAY flags=0x0008 to=T2 0:00.00 -> 0",
        "12.345s [1] MCI_STATUS flags=0x0110 item=LENGTH track=2 -> 0 = 3:30.10",
        "12.345s [1] MCI_STATUS flags=0x0100 item=MODE -> 0 = PLAY",
        "12.345s [1] MCI_STATUS flags=0x0110 item=LENGTH track=9 -> 282",
        "12.345s [1] MCI_CLOSE flags=0x0000 -> 0",
        "12.345s [1] MCI_STOP flags=0x0000 -> 257",
    };
    EXPECT_EQ(json, expectedJson);
    EXPECT_EQ(text, expectedText);
}

// A text field stays JSON whatever it holds: a Windows path, quotes, control
// characters, UTF-8 as it is, and bytes of another code page as characters.
TEST(JsonLines, HoldAnyTextAsJson) {
    // A std::string holds the input because one row contains a zero byte, which would end a C
    // string. Bytes that do not form valid UTF-8 are escaped one by one, each as the character of
    // its own value, so the cut, overlong and surrogate rows give one escape per byte.
    struct Case {
        const char* name;
        std::string text;
        const char* written; // between the quotes
    } cases[] = {
        {"a Windows path", "cannot write Z:\\tmp\\x.wav", R"(cannot write Z:\\tmp\\x.wav)"},
        {"quotes", "the \"disc\"", R"(the \"disc\")"},
        {"line ends and tabs", "a\nb\r\tc", R"(a\nb\r\tc)"},
        {"other control characters", std::string("\x01\x1f", 2) + std::string(1, '\0'),
         R"(\u0001\u001F\u0000)"},
        {"UTF-8 as it is", "C:\\Rips\\\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1",
         "C:\\\\Rips\\\\\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1"},
        {"a character of four bytes", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"a byte of cp1252", "Canci\xF3n.bin", R"(Canci\u00F3n.bin)"},
        {"a sequence cut short", "\xE6\xB5", R"(\u00E6\u00B5)"},
        {"an overlong form", "\xC0\xAF", R"(\u00C0\u00AF)"},
        {"a surrogate", "\xED\xA0\x80", R"(\u00ED\u00A0\u0080)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonLine line;
        AddNumber(line, "ms", 12);
        AddText(line, "note", c.text);
        // The number field in front also checks the separator between fields, and Closed supplies
        // the final brace.
        EXPECT_EQ(Closed(line), std::string(R"({"ms": 12, "note": ")") + c.written + "\"}");
    }
}

TEST(DriveLog, KeepsItsLimitAndCountsWhatItDrops) {
    Drive drive;
    // No device is open on this drive, so these stops cannot succeed, but they fill the log all
    // the same.
    Request stop;
    stop.message = kStop;
    for (size_t i = 0; i < kLogLimit + 5; ++i)
        Send(drive, stop, i);
    EXPECT_EQ(drive.log.size(), kLogLimit);
    EXPECT_EQ(drive.dropped, 5u);
}

} // namespace
} // namespace cddrive
