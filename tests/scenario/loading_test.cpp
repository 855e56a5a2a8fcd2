// Whole runs around loading: second starts, the disc check, a device that
// would not open, and paths as a file association passes them.
#include "tests/scenario/scenario.h"

#include "platform/platform.h"
#include "player/player.h"

#include <cstdio>

namespace scenario {
namespace {

class LoadingRun : public Scenario {};

// Notes the drive's mode on the timeline, as someone listening would.
void NoteDriveAt(uint64_t ms) {
    sim::At(ms, [] {
        uint32_t mode = sim::MciMode();
        Note(mode == cddrive::kModePlay ? "drive playing" : "drive not playing");
    });
}

// The running copy drops its wait and runs the handed-over file; the second
// copy makes nothing and ends with 0.
TEST_F(LoadingRun, SecondStartDuringAWait) {
    sim::InsertDisc(kVoyageDisc);
    StartAt(5000, Write("next.link", "[commands]\nplay 3 0 0 0 3 0 2 0\n"));
    QuitAt(8000);
    EXPECT_EQ(Run(Write("long.link", "[commands]\nplay 1 0 0 0 1 1 0 0\nwait\nstop\n")), 0);
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=TMSF -> 0
3.001 [1] PLAY 0x000C from=T1 0:00.00 to=T1 1:00.00 -> 0
3.003 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x1997 to 4.999
5.000 second start next.link -> 0
5.000 WM_COMMAND 3
5.000 [1] SET 0x0400 format=TMSF -> 0
5.000 [1] PLAY 0x000C from=T3 0:00.00 to=T3 0:02.00 -> 0
8.000 outside WM_COMMAND 4
8.000 WM_COMMAND 4
8.000 p1 destroyed
8.001 [1] STOP 0x0000 -> 0
8.001 [1] CLOSE 0x0000 -> 0
)");
    EXPECT_EQ(sim::ProcessesStarted(), 3u); // the program, the second start, the quit
    EXPECT_EQ(sim::LiveAtoms(), 0u);
}

// A disc one frame longer than the file says is another disc: the file is
// dropped and the loop ends, but what the drive plays plays on.
TEST_F(LoadingRun, RefusedDiscEndsTheLoopNotTheDrive) {
    sim::InsertDisc(kVoyageDisc);
    StartAt(4000, Write("short.link", "[cd]\nident=55014\nname=A Long Voyage\n[commands]\nstop\n"));
    NoteDriveAt(5000);
    NoteDriveAt(6100);
    QuitAt(7000);
    Run(Write("loop.link", "[cd]\nident=55015\n[commands]\nloop 1 0 0 0 1 0 3 0\n"));
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=MSF -> 0
3.001 [1] STATUS 0x0102 item=LENGTH -> 0 = 12:13.40
3.001 [1] SET 0x0400 format=TMSF -> 0
3.001 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:03.00 -> 0
3.002 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x998 to 3.999
4.000 second start short.link -> 0
4.000 WM_COMMAND 3
4.000 [1] SET 0x0400 format=MSF -> 0
4.000 [1] STATUS 0x0102 item=LENGTH -> 0 = 12:13.40
5.000 drive playing
6.100 drive not playing
7.000 outside WM_COMMAND 4
7.000 WM_COMMAND 4
7.000 p1 destroyed
7.001 [1] STOP 0x0000 -> 0
7.001 [1] CLOSE 0x0000 -> 0
)");
}

// A file for another disc plays nothing until its disc is in the drive and
// the file is handed over again; the device is not opened a second time.
TEST_F(LoadingRun, WrongDiscUntilItsDiscIsInserted) {
    sim::InsertDisc(kVoyageDisc);
    InsertDiscAt(5000, kSeaDisc);
    StartAt(6000, Example("sea.link"));
    QuitAt(7500);
    Run(Example("sea.link"));
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=MSF -> 0
3.001 [1] STATUS 0x0102 item=LENGTH -> 0 = 12:13.40
5.000 disc of 755 frames inserted
6.000 second start sea.link -> 0
6.000 WM_COMMAND 3
6.000 [1] SET 0x0400 format=MSF -> 0
6.000 [1] STATUS 0x0102 item=LENGTH -> 0 = 0:10.05
6.000 [1] SET 0x0400 format=TMSF -> 0
6.000 [1] PLAY 0x000C from=T1 0:00.00 to=T2 0:00.00 -> 0
6.002 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x1498 to 7.499
7.500 outside WM_COMMAND 4
7.500 WM_COMMAND 4
7.500 p1 destroyed
7.500 [1] STATUS 0x0100 item=MODE -> 0 = PLAY
7.501 [1] STOP 0x0000 -> 0
7.501 [1] CLOSE 0x0000 -> 0
)");
}

// When the device will not open, a file that names no disc still runs, its
// requests going to no device; the next load opens the device.
TEST_F(LoadingRun, FailedOpenThenAScriptForAnyDisc) {
    sim::InsertDisc(kVoyageDisc);
    sim::FailMci(MCI_OPEN, MCIERR_HARDWARE, 1);
    std::string any = Write("any.link", "[commands]\nplay 1 0 0 0 1 0 1 0\nwait\nstop\n");
    StartAt(5000, any);
    QuitAt(7000);
    Run(any);
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 262
3.001 [0] SET 0x0400 format=TMSF -> 257
3.003 [0] STATUS 0x0100 item=MODE -> 257
3.004 [0] STOP 0x0000 -> 257
5.000 second start any.link -> 0
5.000 WM_COMMAND 3
5.000 [0] OPEN 0x2002 -> 0 = device 1
5.000 [1] SET 0x0400 format=TMSF -> 0
5.000 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
5.002 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x998 to 5.999
6.000 [1] STATUS 0x0100 item=MODE -> 0 = STOP
6.001 [1] STOP 0x0000 -> 0
7.000 outside WM_COMMAND 4
7.000 WM_COMMAND 4
7.000 p1 destroyed
7.001 [1] STOP 0x0000 -> 0
7.001 [1] CLOSE 0x0000 -> 0
)");
}

// A path in double quotes, as a file association passes it, opens the file
// inside the quotes; any other text is the path as it stands.
TEST_F(LoadingRun, QuotedPathLoadsAndPlays) {
    struct Case {
        const char* text; // %s: the file
        bool plays;
    } cases[] = {
        {"\"%s\"", true},    {"\"%s\"   ", true},
        {"%s", true},        // blanks inside an unquoted path are the path's
        {"\"%s\" x", false}, // not one quoted path: opened as it stands
        {"\"%s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Restart();
        sim::InsertDisc(kVoyageDisc);
        std::string path = Write("my disc.link", "[commands]\nplay 2 0 0 0 2 0 1 0\n");
        char text[512];
        std::snprintf(text, sizeof text, c.text, path.c_str());
        QuitAt(4000);
        EXPECT_EQ(Run(text), 0);
        EXPECT_EQ(FirstAt("PLAY 0x000C from=T2 0:00.00 to=T2 0:01.00") == 3001, c.plays);
    }
}

} // namespace
} // namespace scenario
