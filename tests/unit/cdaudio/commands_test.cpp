// The "cd audio" commands, dispatched by name, against the virtual drive: the
// exact requests each sends, what it writes back, and what it does when a
// request fails.
#include "cdaudio/cdaudio.h"
#include "cdaudio/device.h"
#include "simwin/sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using cddrive::Frames;

// Put in the block's result word before a command runs. A case that still finds it there proves
// the command did not write that word, which a start value of 0 could not show.
constexpr int32_t kUntouched = 0x5EED;
// An address no case expects a command to report. It differs from the all-zero address that a
// failed gettmsf writes, so "left alone" and "set to 0" can be told apart.
constexpr DiscAddress kUnset = {77, 77, 77, 77};

// Twelve tracks, 52:30.10 in all: ten of 4:40.00, then 1:50.10, then 4:00.00.
std::vector<uint32_t> TwelveTracks() {
    // The sums behind the expected numbers: ten times 4:40.00 is 46:40.00, with 1:50.10 it is
    // 48:30.10, with 4:00.00 it is 52:30.10. The last track has 18000 frames, so its last frame is
    // 3:59.74, the end that plays to the end of the disc must send.
    std::vector<uint32_t> tracks(10, Frames(4, 40, 0));
    tracks.push_back(Frames(1, 50, 10));
    tracks.push_back(Frames(4, 0, 0));
    return tracks;
}

// One registry for the whole program, as the product has: its name copies
// live as long as the process.
BlockHandle Registry() {
    // The static is initialised on the first call alone, so the commands are registered once
    // however many cases run.
    static BlockHandle registry = [] {
        BlockHandle made = NewRegistry();
        RegisterCdAudio(made);
        return made;
    }();
    return registry;
}

// A fresh drive with the disc inserted and the device open, as loading leaves it.
struct Cd {
    BlockHandle registry = Registry();
    RequestBlock block = {};
    // Members rather than locals because the block holds their addresses: a command reads or
    // writes them through its words, so they must live as long as the block is in use.
    DiscAddress start = {}, end = {}, out = kUnset;

    // With garbage set, words 3 to 15 get non-zero values that differ from word to word. Words 0
    // to 2 stay 0 until a helper below fills them.
    explicit Cd(bool garbage) {
        // A new drive makes device ids count from 1 again, which the "[1]" in the expected
        // requests relies on.
        sim::CdDrive() = cddrive::Drive{};
        // The id is a global that outlives a case: "open twice" leaves it at 2. Since a failed
        // open keeps the old id, one left from the case before could otherwise pass for a device
        // opened here.
        CdDeviceId = 0;
        sim::InsertDisc(TwelveTracks());
        Run(CdCommand::Open);
        // Drops the request of the open above, so a test that looks at the log straight after
        // construction finds it empty.
        sim::ClearMciLog();
        // Words that no command reads: zero, or anything at all.
        for (int i = 3; i < 16; ++i)
            block.word[i] = garbage ? static_cast<intptr_t>(0xA5A5A5A5u * (i + 1)) : 0;
        // Has to come after the open, which writes its own status into the result word.
        block.result = kUntouched;
    }

    // Returns the command's status. What the command reports besides that lands in the block's
    // result word or in an address that a word points to.
    int32_t Run(const char* command) { return Dispatch(CdAudioDevice, command, &block, registry); }

    // Word 0 points to the start and word 1 to the end. Track 0 as the start means the current
    // position; as the end, track 0 means the last frame of the disc's last track and a negative
    // track means no end at all.
    int32_t Play(DiscAddress from, DiscAddress to) {
        start = from;
        end = to;
        SetAddressWord(&block, 0, &start);
        SetAddressWord(&block, 1, &end);
        return Run(CdCommand::Play);
    }

    int32_t PlayTrack(intptr_t first, intptr_t last) {
        // These two words hold the track numbers themselves, not addresses. The command takes the
        // low 16 bits with their sign: 65539 is 65536 + 3 and gives 3, while -1 stays -1 and goes
        // to the drive as the unsigned 4294967295.
        block.word[0] = first;
        block.word[1] = last;
        // Playtrack writes the end it worked out here before it asks the drive to play, so a play
        // that fails has still changed it; a failure before that point leaves kUnset.
        SetAddressWord(&block, 2, &out);
        return Run(CdCommand::PlayTrack);
    }

    int32_t PlayPause(DiscAddress to) {
        end = to;
        // Word 0 is the end here, while for play it is the start: playpause has no start, since it
        // goes on from the current position.
        SetAddressWord(&block, 0, &end);
        return Run(CdCommand::PlayPause);
    }

    int32_t GetTmsf() {
        // Gettmsf writes through word 0, and when it fails it leaves zeros there rather than the
        // former contents.
        SetAddressWord(&block, 0, &out);
        return Run(CdCommand::GetTmsf);
    }
};

// The log as readable lines without their times.
std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    for (const cddrive::LogEntry& entry : sim::MciLog()) {
        std::string text = cddrive::ToText(entry);
        // The time is the text before the first space. A line without a space would be kept whole,
        // as npos + 1 wraps round to 0.
        lines.push_back(text.substr(text.find(' ') + 1));
    }
    return lines;
}

void PlayOn(Cd& cd) {
    // End track -1 sends no end, so the drive is still playing when the case proper begins.
    cd.Play({1, 0, 0, 0}, {-1, 0, 0, 0});
}
// For cases that start as the constructor leaves the drive: device 1 open, disc in, stopped.
void Nothing(Cd&) {}

struct CommandCase {
    const char* name;
    void (*before)(Cd&); // brings the drive where the case starts; its requests are not compared
    // A plain function pointer, so the lambdas in the table cannot capture; whatever they need
    // comes from the Cd or from constants.
    int32_t (*run)(Cd&);
    // Not 0 for each success: getdisclength returns the length itself, (52 * 60 + 30) * 75 + 10 =
    // 236260 frames, and playpause can return the drive's mode.
    int32_t status;
    std::vector<std::string> requests;
    // A case that leaves out this field and those below still checks them: result word and address
    // untouched, device 1 still open.
    int32_t result = kUntouched;
    DiscAddress out = kUnset;
    uint16_t deviceAfter = 1;
};

const char kSetTmsf[] = "[1] MCI_SET flags=0x0400 format=TMSF -> 0";
// Play asks without MCI_WAIT (0x0100) and playtrack with it (0x0102). Hence two forms of this line
// and of the length line.
const char kTrackCount[] = "[1] MCI_STATUS flags=0x0100 item=NUMBER_OF_TRACKS -> 0 = 12";
const char kTrackCountWait[] = "[1] MCI_STATUS flags=0x0102 item=NUMBER_OF_TRACKS -> 0 = 12";
const char kLastLength[] = "[1] MCI_STATUS flags=0x0110 item=LENGTH track=12 -> 0 = 4:00.00";
const char kLastLengthWait[] = "[1] MCI_STATUS flags=0x0112 item=LENGTH track=12 -> 0 = 4:00.00";
// 262 is the error the cases inject; a case passes only if the same number comes back as the
// command's status.
const char kFailedSet[] = "[1] MCI_SET flags=0x0400 format=TMSF -> 262";

const CommandCase kCases[] = {
    // play
    {"play 0/0 plays from here to the last frame of the last track",
     Nothing,
     [](Cd& cd) {
         // The time format is set twice, once by play and once more by the search for the disc's
         // end. That search takes 12 tracks and a length of 4:00.00, less one frame, which gives
         // T12 3:59.74. Start track 0 leaves out the start, so only the flag for the end, 0x0008,
         // is sent.
         return cd.Play({0, 0, 0, 0}, {0, 0, 0, 0});
     },
     0,
     {kSetTmsf, kSetTmsf, kTrackCount, kLastLength,
      "[1] MCI_PLAY flags=0x0008 to=T12 3:59.74 -> 0"}},
    {"play with both ends",
     Nothing,
     [](Cd& cd) {
         return cd.Play({1, 0, 0, 0}, {2, 3, 59, 74});
     },
     0,
     {kSetTmsf, "[1] MCI_PLAY flags=0x000C from=T1 0:00.00 to=T2 3:59.74 -> 0"}},
    {"play with end track -1 sends only its start",
     Nothing,
     [](Cd& cd) {
         // The minute, second and frame beside track -1 are ignored: the 5s show up nowhere in the
         // request.
         return cd.Play({2, 0, 0, 0}, {-1, 5, 5, 5});
     },
     0,
     {kSetTmsf, "[1] MCI_PLAY flags=0x0004 from=T2 0:00.00 -> 0"}},
    {"play from the current position to an end",
     Nothing,
     [](Cd& cd) {
         return cd.Play({0, 9, 9, 9}, {3, 1, 0, 0});
     },
     0,
     {kSetTmsf, "[1] MCI_PLAY flags=0x0008 to=T3 1:00.00 -> 0"}},
    {"play with neither end",
     Nothing,
     [](Cd& cd) {
         // Track -5 acts as -1 does. With no start and no end the flags are 0 and the drive plays
         // on from where it is.
         return cd.Play({0, 0, 0, 0}, {-5, 0, 0, 0});
     },
     0,
     {kSetTmsf, "[1] MCI_PLAY flags=0x0000 -> 0"}},
    {"play with start track -1 sends the track byte FF and passes on the drive's error",
     Nothing,
     [](Cd& cd) {
         // A negative start track has no special meaning, unlike a negative end: it is packed as
         // it is, and the low byte of -1 is 255.
         return cd.Play({-1, 0, 0, 0}, {3, 1, 0, 0});
     },
     282,
     {kSetTmsf, "[1] MCI_PLAY flags=0x000C from=T255 0:00.00 to=T3 1:00.00 -> 282"}},
    {"play whose end lies before its start",
     Nothing,
     [](Cd& cd) {
         // Play does not compare the two addresses. The request goes out and the drive's refusal
         // becomes the status, as with the out-of-range second and track in the next cases.
         return cd.Play({3, 1, 0, 0}, {2, 0, 0, 0});
     },
     282,
     {kSetTmsf, "[1] MCI_PLAY flags=0x000C from=T3 1:00.00 to=T2 0:00.00 -> 282"}},
    {"play with second 75 is sent as packed",
     Nothing,
     [](Cd& cd) {
         return cd.Play({1, 0, 75, 0}, {-1, 0, 0, 0});
     },
     282,
     {kSetTmsf, "[1] MCI_PLAY flags=0x0004 from=T1 0:75.00 -> 282"}},
    {"play to track 200",
     Nothing,
     [](Cd& cd) {
         return cd.Play({1, 0, 0, 0}, {200, 0, 0, 0});
     },
     282,
     {kSetTmsf, "[1] MCI_PLAY flags=0x000C from=T1 0:00.00 to=T200 0:00.00 -> 282"}},
    // A TMSF address past its track's end still names a frame of the disc.
    {"play from minute 300 spills into the second",
     Nothing,
     [](Cd& cd) {
         // Packing shifts each part into its byte without cutting it to size. 300 is 256 + 44, so
         // 44 lands in the minute byte and the carry of 1 in the second byte: 44:01.00.
         return cd.Play({1, 300, 0, 0}, {-1, 0, 0, 0});
     },
     0,
     {kSetTmsf, "[1] MCI_PLAY flags=0x0004 from=T1 44:01.00 -> 0"}},
    {"play whose time format fails makes no further request",
     [](Cd&) { sim::FailMci(MCI_SET, 262); },
     [](Cd& cd) {
         return cd.Play({1, 0, 0, 0}, {0, 0, 0, 0});
     },
     262,
     {kFailedSet}},
    {"play 0/0 whose number of tracks fails plays nothing",
     [](Cd&) { sim::FailMciStatus(MCI_STATUS_NUMBER_OF_TRACKS, 262); },
     [](Cd& cd) {
         return cd.Play({1, 0, 0, 0}, {0, 0, 0, 0});
     },
     262,
     {kSetTmsf, kSetTmsf, "[1] MCI_STATUS flags=0x0100 item=NUMBER_OF_TRACKS -> 262"}},
    {"play 0/0 whose track length fails plays nothing",
     [](Cd&) { sim::FailMciStatus(MCI_STATUS_LENGTH, 262); },
     [](Cd& cd) {
         return cd.Play({1, 0, 0, 0}, {0, 0, 0, 0});
     },
     262,
     {kSetTmsf, kSetTmsf, kTrackCount, "[1] MCI_STATUS flags=0x0110 item=LENGTH track=12 -> 262"}},
    {"play 0/0 whose second time format fails plays nothing",
     [](Cd&) { sim::FailMci(MCI_SET, 262, 2); },
     [](Cd& cd) {
         // The injected failure is for the second MCI_SET: play's own succeeds, and the one in the
         // search for the disc's end fails before the track count is asked for.
         return cd.Play({1, 0, 0, 0}, {0, 0, 0, 0});
     },
     262,
     {kSetTmsf, kFailedSet}},

    // playtrack
    {"playtrack 3/3 plays all of track 3 and reports its last frame",
     Nothing,
     [](Cd& cd) { return cd.PlayTrack(3, 3); },
     0,
     {kSetTmsf, "[1] MCI_STATUS flags=0x0112 item=LENGTH track=3 -> 0 = 4:40.00",
      "[1] MCI_PLAY flags=0x000C from=T3 0:00.00 to=T3 4:39.74 -> 0"},
     kUntouched,
     {3, 4, 39, 74}},
    {"playtrack 0/0 asks for the last track first and plays from here",
     Nothing,
     [](Cd& cd) { return cd.PlayTrack(0, 0); },
     0,
     {kTrackCountWait, kSetTmsf, kLastLengthWait, "[1] MCI_PLAY flags=0x0008 to=T12 3:59.74 -> 0"},
     kUntouched,
     {12, 3, 59, 74}},
    {"playtrack reads the low 16 bits: 65539 is 3, 65536 is 0",
     Nothing,
     [](Cd& cd) { return cd.PlayTrack(65539, 65536); },
     0,
     {kTrackCountWait, kSetTmsf, kLastLengthWait,
      "[1] MCI_PLAY flags=0x000C from=T3 0:00.00 to=T12 3:59.74 -> 0"},
     kUntouched,
     {12, 3, 59, 74}},
    {"playtrack to track -1 asks the drive for track 2^32-1",
     Nothing,
     [](Cd& cd) { return cd.PlayTrack(1, -1); },
     282,
     {kSetTmsf, "[1] MCI_STATUS flags=0x0112 item=LENGTH track=4294967295 -> 282"}},
    {"playtrack whose number of tracks fails stops there",
     [](Cd&) { sim::FailMciStatus(MCI_STATUS_NUMBER_OF_TRACKS, 262); },
     [](Cd& cd) { return cd.PlayTrack(0, 0); },
     262,
     {"[1] MCI_STATUS flags=0x0102 item=NUMBER_OF_TRACKS -> 262"}},
    {"playtrack whose time format fails leaves its address alone",
     [](Cd&) { sim::FailMci(MCI_SET, 262); },
     [](Cd& cd) { return cd.PlayTrack(3, 3); },
     262,
     {kFailedSet}},
    {"playtrack whose track length fails leaves its address alone",
     [](Cd&) { sim::FailMciStatus(MCI_STATUS_LENGTH, 262); },
     [](Cd& cd) { return cd.PlayTrack(3, 3); },
     262,
     {kSetTmsf, "[1] MCI_STATUS flags=0x0112 item=LENGTH track=3 -> 262"}},
    {"playtrack whose play fails has reported its end already",
     [](Cd&) { sim::FailMci(MCI_PLAY, 262); },
     [](Cd& cd) { return cd.PlayTrack(3, 3); },
     262,
     {kSetTmsf, "[1] MCI_STATUS flags=0x0112 item=LENGTH track=3 -> 0 = 4:40.00",
      "[1] MCI_PLAY flags=0x000C from=T3 0:00.00 to=T3 4:39.74 -> 262"},
     kUntouched,
     {3, 4, 39, 74}},

    // playpause
    {"playpause while playing pauses",
     PlayOn,
     [](Cd& cd) {
         // While the drive plays, the given end is not used: the one further request is the pause.
         return cd.PlayPause({5, 1, 0, 0});
     },
     0,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = PLAY", "[1] MCI_PAUSE flags=0x0002 -> 0"}},
    {"playpause while paused plays on to its end",
     [](Cd& cd) {
         // After a pause the drive reports STOP, so playpause cannot tell paused from stopped. It
         // handles both alike, playing from the current position to the given end.
         PlayOn(cd);
         cd.Run(CdCommand::Pause);
     },
     [](Cd& cd) {
         return cd.PlayPause({5, 1, 0, 0});
     },
     0,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = STOP", kSetTmsf,
      "[1] MCI_PLAY flags=0x0008 to=T5 1:00.00 -> 0"}},
    {"playpause while stopped with end track 0 plays to the end of the last track",
     Nothing,
     [](Cd& cd) {
         // Track 0 means the end of the disc here too, whatever the minute says, so the requests
         // after the mode are those of play 0/0.
         return cd.PlayPause({0, 1, 0, 0});
     },
     0,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = STOP", kSetTmsf, kSetTmsf, kTrackCount,
      kLastLength, "[1] MCI_PLAY flags=0x0008 to=T12 3:59.74 -> 0"}},
    {"playpause while stopped with end track -1 plays without an end",
     Nothing,
     [](Cd& cd) {
         return cd.PlayPause({-1, 1, 0, 0});
     },
     0,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = STOP", kSetTmsf,
      "[1] MCI_PLAY flags=0x0000 -> 0"}},
    {"playpause with the door open returns the mode",
     [](Cd&) { sim::OpenDoor(); },
     [](Cd& cd) {
         // The status is the mode itself, not an MCI error code, and no play is tried. A caller
         // must not read each non-zero status as an error number.
         return cd.PlayPause({5, 1, 0, 0});
     },
     MCI_MODE_OPEN,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = OPEN"}},
    {"playpause without a disc returns the mode",
     [](Cd&) { sim::RemoveDisc(); },
     [](Cd& cd) {
         return cd.PlayPause({5, 1, 0, 0});
     },
     MCI_MODE_NOT_READY,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = NOT_READY"}},
    {"playpause whose mode fails does nothing more",
     [](Cd&) { sim::FailMciStatus(MCI_STATUS_MODE, 262); },
     [](Cd& cd) {
         return cd.PlayPause({5, 1, 0, 0});
     },
     262,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 262"}},

    // ispaused
    {"ispaused while playing writes 0",
     PlayOn,
     [](Cd& cd) { return cd.Run(CdCommand::IsPaused); },
     0,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = PLAY"},
     0},
    {"ispaused while stopped writes 1",
     Nothing,
     [](Cd& cd) { return cd.Run(CdCommand::IsPaused); },
     0,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = STOP"},
     1},
    {"ispaused with no device writes 1 and returns the error",
     [](Cd& cd) { cd.Run(CdCommand::Close); },
     [](Cd& cd) { return cd.Run(CdCommand::IsPaused); },
     257,
     {"[0] MCI_STATUS flags=0x0100 item=MODE -> 257"},
     1,
     kUnset,
     0},
    {"ispaused whose mode fails while playing writes 1",
     [](Cd& cd) {
         // The drive has to be playing really, for then an answered query would write 0. The 1 in
         // the result word can come only from the failure.
         PlayOn(cd);
         sim::FailMciStatus(MCI_STATUS_MODE, 262);
     },
     [](Cd& cd) { return cd.Run(CdCommand::IsPaused); },
     262,
     {"[1] MCI_STATUS flags=0x0100 item=MODE -> 262"},
     1},

    // open, close, eject, stop, pause
    {"open twice replaces the device id",
     Nothing,
     [](Cd& cd) { return cd.Run(CdCommand::Open); },
     0,
     {"[0] MCI_OPEN flags=0x2002 -> 0 = device 2"},
     0,
     kUnset,
     2},
    {"open that fails keeps the device id",
     [](Cd&) { sim::FailMci(MCI_OPEN, 266); },
     [](Cd& cd) { return cd.Run(CdCommand::Open); },
     266,
     {"[0] MCI_OPEN flags=0x2002 -> 266"},
     266},
    {"close",
     Nothing,
     [](Cd& cd) { return cd.Run(CdCommand::Close); },
     0,
     {"[1] MCI_CLOSE flags=0x0000 -> 0"},
     kUntouched,
     kUnset,
     0},
    {"close twice sends nothing the second time",
     [](Cd& cd) { cd.Run(CdCommand::Close); },
     [](Cd& cd) { return cd.Run(CdCommand::Close); },
     0,
     {},
     kUntouched,
     kUnset,
     0},
    {"close whose request fails still forgets the device",
     [](Cd&) { sim::FailMci(MCI_CLOSE, 262); },
     [](Cd& cd) { return cd.Run(CdCommand::Close); },
     262,
     {"[1] MCI_CLOSE flags=0x0000 -> 262"},
     kUntouched,
     kUnset,
     0},
    {"eject keeps the device: the next command goes to it",
     Nothing,
     [](Cd& cd) {
         // Kept because the case checks the status of the eject, not of the query after it. The
         // result word comes from that query: mode OPEN is not PLAY, so it writes 1.
         int32_t status = cd.Run(CdCommand::Eject);
         cd.Run(CdCommand::IsPaused);
         return status;
     },
     0,
     {"[1] MCI_SET flags=0x0100 -> 0", "[1] MCI_STATUS flags=0x0100 item=MODE -> 0 = OPEN"},
     1},
    {"stop",
     PlayOn,
     [](Cd& cd) { return cd.Run(CdCommand::Stop); },
     0,
     {"[1] MCI_STOP flags=0x0000 -> 0"}},
    {"stop without a disc passes on the drive's error",
     [](Cd&) { sim::RemoveDisc(); },
     [](Cd& cd) { return cd.Run(CdCommand::Stop); },
     276,
     {"[1] MCI_STOP flags=0x0000 -> 276"}},
    {"pause",
     PlayOn,
     [](Cd& cd) { return cd.Run(CdCommand::Pause); },
     0,
     {"[1] MCI_PAUSE flags=0x0002 -> 0"}},

    // gettmsf
    {"gettmsf reads the position under TMSF",
     [](Cd& cd) {
         // Starts at 4:30.00 so that the 400 ms that follow, 400 * 75 / 1000 = 30 frames, end at
         // 4:30.30, still inside track 1.
         cd.Play({1, 4, 30, 0}, {-1, 0, 0, 0});
         sim::Advance(400); // 30 frames
     },
     [](Cd& cd) { return cd.GetTmsf(); },
     0,
     {kSetTmsf, "[1] MCI_STATUS flags=0x0102 item=POSITION -> 0 = T1 4:30.30"},
     kUntouched,
     {1, 4, 30, 30}},
    {"gettmsf with no device leaves all 0",
     [](Cd& cd) { cd.Run(CdCommand::Close); },
     [](Cd& cd) { return cd.GetTmsf(); },
     257,
     {"[0] MCI_SET flags=0x0400 format=TMSF -> 257"},
     kUntouched,
     {0, 0, 0, 0},
     0},
    {"gettmsf whose position fails leaves all 0",
     [](Cd&) { sim::FailMciStatus(MCI_STATUS_POSITION, 262); },
     [](Cd& cd) { return cd.GetTmsf(); },
     262,
     {kSetTmsf, "[1] MCI_STATUS flags=0x0102 item=POSITION -> 262"},
     kUntouched,
     {0, 0, 0, 0}},

    // getdisclength
    {"getdisclength counts the disc's frames under MSF",
     Nothing,
     [](Cd& cd) { return cd.Run(CdCommand::GetDiscLength); },
     (52 * 60 + 30) * 75 + 10,
     {"[1] MCI_SET flags=0x0400 format=MSF -> 0",
      "[1] MCI_STATUS flags=0x0102 item=LENGTH -> 0 = 52:30.10"},
     (52 * 60 + 30) * 75 + 10},
    {"getdisclength whose time format fails writes 0",
     [](Cd&) { sim::FailMci(MCI_SET, 262); },
     [](Cd& cd) { return cd.Run(CdCommand::GetDiscLength); },
     262,
     {"[1] MCI_SET flags=0x0400 format=MSF -> 262"},
     0},
    {"getdisclength whose length fails writes 0",
     [](Cd&) { sim::FailMciStatus(MCI_STATUS_LENGTH, 262); },
     [](Cd& cd) { return cd.Run(CdCommand::GetDiscLength); },
     262,
     {"[1] MCI_SET flags=0x0400 format=MSF -> 0", "[1] MCI_STATUS flags=0x0102 item=LENGTH -> 262"},
     0},
    {"getdisclength without a disc writes 0",
     [](Cd&) { sim::RemoveDisc(); },
     [](Cd& cd) { return cd.Run(CdCommand::GetDiscLength); },
     276,
     {"[1] MCI_SET flags=0x0400 format=MSF -> 0", "[1] MCI_STATUS flags=0x0102 item=LENGTH -> 276"},
     0},
};

void ExpectAddress(const DiscAddress& actual, const DiscAddress& expected) {
    // Field by field, so that a failure names the part that differs.
    EXPECT_EQ(actual.track, expected.track);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
    EXPECT_EQ(actual.frame, expected.frame);
}

TEST(CdAudioCommands, SendExactlyTheirRequestsAndReportTheOutcome) {
    for (const CommandCase& c : kCases) {
        // The same expectations must hold with zeros and with garbage in the unused words; a
        // command that read one of them would be likely to differ between the two runs.
        for (bool garbage : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (garbage ? ", words 3-15 hold garbage" : ""));
            Cd cd(garbage);
            c.before(cd);
            // Leaves only the requests of the command under test in the log.
            sim::ClearMciLog();
            EXPECT_EQ(c.run(cd), c.status);
            EXPECT_EQ(Requests(), c.requests);
            // Nothing resets the result word after the preparation, so a preparing step that
            // writes it, as open and ispaused do, would show up here. The same goes for the
            // address below.
            EXPECT_EQ(cd.block.result, c.result);
            ExpectAddress(cd.out, c.out);
            EXPECT_EQ(CdDeviceId, c.deviceAfter);
        }
    }
}

// The player sends through the registry's dispatch (each word's requests are
// the cases above); a word the device does not take reaches no command and
// leaves the result word alone.
TEST(CdAudioCommands, AWordTheDeviceDoesNotTakeReachesNoCommand) {
    Cd cd(false);
    EXPECT_EQ(CdDispatch, &Dispatch);
    // Near misses among them, "playtrackx" and "open " with its blank, show that a command is
    // matched by its whole name.
    for (const char* word : {"", "seek", "resume", "playtrackx", "open ", "cd audio"}) {
        SCOPED_TRACE(word);
        // The 0 is also what a successful command returns, so the status does not tell a caller
        // that the word was unknown.
        EXPECT_EQ(CdDispatch(CdAudioDevice, word, &cd.block, cd.registry), 0);
        EXPECT_EQ(Requests(), std::vector<std::string>{});
        EXPECT_EQ(cd.block.result, kUntouched);
    }
}

TEST(CdAudioCommands, APlayIsFoundStoppedOnceItsLengthHasPassed) {
    Cd cd(false);
    // Lets the play begin some time after the drive was made, so its end must be counted from its
    // own start.
    sim::Advance(5000);
    // To the track's last frame, which the end leaves out: 4:39.74 of track 3,
    // 20999 frames, 279987 ms.
    ASSERT_EQ(cd.PlayTrack(3, 3), 0);
    // 20999 * 1000 / 75 is 279986.67, so at 279986 ms the play still has a fraction of a
    // millisecond to go, and the next whole millisecond is past its end.
    sim::Advance(279986);
    EXPECT_EQ(CdDispatch(CdAudioDevice, CdCommand::IsPaused, &cd.block, cd.registry), 0);
    EXPECT_EQ(cd.block.result, 0) << "still on the last frame";
    sim::Advance(1);
    CdDispatch(CdAudioDevice, CdCommand::IsPaused, &cd.block, cd.registry);
    EXPECT_EQ(cd.block.result, 1);
}

TEST(CdAudioCommands, APausedPlayResumesWhereItPausedAndEndsWhereItWouldHave) {
    Cd cd(false);
    ASSERT_EQ(cd.PlayTrack(3, 3), 0);
    // 100000 ms are exactly 7500 frames, so the pause falls on a frame boundary and no fraction is
    // lost.
    sim::Advance(100000);
    ASSERT_EQ(cd.PlayPause(cd.out), 0); // pauses
    // Time spent paused must not count towards the play.
    sim::Advance(50000);
    cd.Run(CdCommand::IsPaused);
    EXPECT_EQ(cd.block.result, 1);
    ASSERT_EQ(cd.PlayPause(cd.out), 0); // resumes to the reported end
    // 20999 - 7500 = 13499 frames are left, or 179986.67 ms. The play therefore ends at 179987 ms
    // after resuming, and 100000 + 179987 is the 279987 ms of an unbroken play.
    sim::Advance(179986);
    cd.Run(CdCommand::IsPaused);
    EXPECT_EQ(cd.block.result, 0);
    sim::Advance(1);
    cd.Run(CdCommand::IsPaused);
    EXPECT_EQ(cd.block.result, 1);
    // The position counts from the start of the disc with its lead-in. Tracks 1 to 3 have 21000
    // frames each, so the last frame of track 3 is number 62999 after the lead-in.
    EXPECT_EQ(sim::MciPosition(), cddrive::kLeadInFrames + 3 * Frames(4, 40, 0) - 1)
        << "the last frame of track 3, where the play ends";
}

TEST(CdAudioCommands, EveryCommandWithNoDeviceFailsAtTheInterfaceWithoutACrash) {
    // Close is not in the list: without a device it sends nothing, and the check for a non-empty
    // log would fail.
    for (const char* command :
         {CdCommand::Pause, CdCommand::Play, CdCommand::Stop, CdCommand::GetTmsf,
          CdCommand::PlayTrack, CdCommand::Eject, CdCommand::GetDiscLength}) {
        SCOPED_TRACE(command);
        Cd cd(true);
        cd.Run(CdCommand::Close);
        sim::ClearMciLog();
        // All three words get valid addresses, so a command that reads or writes through one of
        // them has real memory there. Playtrack takes the first two as track numbers, which are
        // then arbitrary; that is why only the results are checked and not the exact requests.
        SetAddressWord(&cd.block, 0, &cd.start);
        SetAddressWord(&cd.block, 1, &cd.end);
        SetAddressWord(&cd.block, 2, &cd.out);
        // Can follow the calls above because the words hold the addresses of these members, not
        // copies of them.
        cd.start = {1, 0, 0, 0};
        cd.end = {2, 0, 0, 0};
        cd.Run(command);
        // Without this an empty log would pass the loop below unchecked.
        ASSERT_FALSE(sim::MciLog().empty());
        for (const cddrive::LogEntry& entry : sim::MciLog())
            EXPECT_EQ(entry.result, MCIERR_INVALID_DEVICE_ID);
        // Neither a play nor an eject got through to the drive.
        EXPECT_EQ(sim::MciMode(), MCI_MODE_STOP);
    }
}

} // namespace
