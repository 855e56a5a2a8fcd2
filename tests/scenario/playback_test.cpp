// Whole runs that play: the examples, waits, delays, loops and the main loop's
// rhythm of one idle step per pass.
#include "tests/scenario/scenario.h"

#include "player/player.h"

namespace scenario {
namespace {

class PlaybackRun : public Scenario {};

// Its loop asks for more than track 3 holds: the drive refuses it as out of
// range, and the loop ends there.
TEST_F(PlaybackRun, ReadmeExampleOnItsDisc) {
    sim::InsertDisc(kSeaDisc);
    QuitAt(11000);
    EXPECT_EQ(Run(Example("sea.link")), 0);
    EXPECT_EQ(Story(), R"(
0.000 p1 created
0.000 p1 shown
0.000 p1 activated
0.000 p1 painted
3.000 p1 minimised
3.001 WM_COMMAND 3
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=MSF -> 0
3.001 [1] STATUS 0x0102 item=LENGTH -> 0 = 0:10.05
3.001 [1] SET 0x0400 format=TMSF -> 0
3.001 [1] PLAY 0x000C from=T1 0:00.00 to=T2 0:00.00 -> 0
3.003 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x3998 to 7.000
7.001 [1] STATUS 0x0100 item=MODE -> 0 = STOP
10.002 [1] SET 0x0400 format=TMSF -> 0
10.002 [1] PLAY 0x000C from=T3 0:10.00 to=T3 1:00.00 -> 282
11.000 outside WM_COMMAND 4
11.000 WM_COMMAND 4
11.000 p1 destroyed
11.001 [1] STOP 0x0000 -> 0
11.001 [1] CLOSE 0x0000 -> 0
)");
}

TEST_F(PlaybackRun, VoyageExample) {
    sim::InsertDisc(kVoyageDisc);
    sim::SetQuantum(10);
    QuitAt(100000);
    EXPECT_EQ(Run(Example("voyage.link")), 0);
    EXPECT_EQ(Story(), R"(
0.000 p1 created
0.000 p1 shown
0.000 p1 activated
0.000 p1 painted
3.000 p1 minimised
3.010 WM_COMMAND 3
3.010 [0] OPEN 0x2002 -> 0 = device 1
3.010 [1] SET 0x0400 format=MSF -> 0
3.010 [1] STATUS 0x0102 item=LENGTH -> 0 = 12:13.40
3.010 [1] SET 0x0400 format=TMSF -> 0
3.010 [1] PLAY 0x000C from=T1 3:30.00 to=T2 0:30.00 -> 0
14.020 [1] PAUSE 0x0002 -> 0
18.010 [1] STATUS 0x0100 item=MODE -> 0 = STOP
18.010 [1] SET 0x0400 format=TMSF -> 0
18.010 [1] PLAY 0x0008 to=T2 0:30.00 -> 0
18.010 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x4899 to 67.000
67.010 [1] STATUS 0x0100 item=MODE -> 0 = STOP
67.020 [1] STATUS 0x0102 item=NUMBER_OF_TRACKS -> 0 = 3
67.020 [1] SET 0x0400 format=TMSF -> 0
67.020 [1] STATUS 0x0112 item=LENGTH track=3 -> 0 = 5:01.00
67.020 [1] PLAY 0x000C from=T3 0:00.00 to=T3 5:00.74 -> 0
98.010 [1] STOP 0x0000 -> 0
100.000 outside WM_COMMAND 4
100.000 WM_COMMAND 4
100.000 p1 destroyed
100.010 [1] STOP 0x0000 -> 0
100.010 [1] CLOSE 0x0000 -> 0
)");
}

TEST_F(PlaybackRun, HarbourExample) {
    sim::InsertDisc(kVoyageDisc);
    sim::SetQuantum(10);
    QuitAt(60000);
    EXPECT_EQ(Run(Example("harbour.link")), 0);
    EXPECT_EQ(Story(), R"(
0.000 p1 created
0.000 p1 shown
0.000 p1 activated
0.000 p1 painted
3.000 p1 minimised
3.010 WM_COMMAND 3
3.010 [0] OPEN 0x2002 -> 0 = device 1
3.010 [1] SET 0x0400 format=MSF -> 0
3.010 [1] STATUS 0x0102 item=LENGTH -> 0 = 12:13.40
3.010 [1] SET 0x0400 format=TMSF -> 0
3.010 [1] PLAY 0x000C from=T2 0:30.00 to=T2 0:45.00 -> 0
3.020 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x750 to 18.000
18.020 [1] STATUS 0x0100 item=MODE -> 0 = STOP
18.020 [1] PAUSE 0x0002 -> 262
18.020 [1] SET 0x0400 format=TMSF -> 0
18.020 [1] PLAY 0x000C from=T2 0:30.00 to=T2 0:45.00 -> 0
18.040 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x749 to 33.000
33.020 [1] STATUS 0x0100 item=MODE -> 0 = STOP
33.020 [1] PAUSE 0x0002 -> 262
33.020 [1] SET 0x0400 format=TMSF -> 0
33.020 [1] PLAY 0x000C from=T2 0:30.00 to=T2 0:45.00 -> 0
33.040 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x50 to 34.020
34.020 [1] PAUSE 0x0002 -> 0
40.010 [1] STATUS 0x0100 item=MODE -> 0 = STOP
40.010 [1] SET 0x0400 format=TMSF -> 0
40.010 [1] PLAY 0x0008 to=T2 0:45.00 -> 0
40.010 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x552 to 51.020
51.020 [1] STOP 0x0000 -> 0
51.030 [1] SET 0x0100 -> 0
60.000 outside WM_COMMAND 4
60.000 WM_COMMAND 4
60.000 p1 destroyed
60.010 [1] STOP 0x0000 -> 276
60.010 [1] CLOSE 0x0000 -> 0
)");
}

// The pass after the wait command asks the drive for its mode on every pass
// and the wait ends on the first that finds the stretch played: the drive
// plays up to the stretch's end frame, not that frame itself, for
// ceil(frames * 1000 / 75) ms.
TEST_F(PlaybackRun, WaitEndsOnThePassThatFindsTheStretchPlayed) {
    struct Case {
        const char* play;
        uint64_t lengthMs;
    } cases[] = {
        {"play 1 0 0 0 1 0 2 0", 2000},   // 150 frames: the end frame is not played
        {"play 2 3 12 0 2 3 12 39", 520}, // 39 frames
        {"play 1 3 59 74 2 0 0 1", 27},   // two frames, across a track's end
        {"play 1 3 59 74 2 0 0 0", 14},   // one frame, the last of track 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        Restart();
        sim::InsertDisc(kVoyageDisc);
        QuitAt(8000);
        Run(Write("wait.link", std::string("[commands]\n") + c.play + "\nwait\nstop\n"));
        const uint64_t played = 3001; // the load's pass runs the play
        EXPECT_EQ(FirstAt("PLAY 0x000C"), played);
        EXPECT_EQ(FirstAt("= STOP"), played + c.lengthMs);
        EXPECT_EQ(CountBetween("= PLAY", 0, UINT64_MAX),
                  c.lengthMs - 2); // from the pass after the wait
        EXPECT_EQ(FirstAt("STOP 0x0000"), played + c.lengthMs + 1);
    }
    // A play whose start is its end plays nothing: the wait's first look finds
    // the drive stopped.
    Restart();
    sim::InsertDisc(kVoyageDisc);
    QuitAt(8000);
    Run(Write("wait.link", "[commands]\nplay 3 0 0 0 3 0 0 0\nwait\nstop\n"));
    EXPECT_EQ(FirstAt("PLAY 0x000C"), 3001u);
    EXPECT_EQ(CountBetween("= PLAY", 0, UINT64_MAX), 0u);
    EXPECT_EQ(FirstAt("= STOP"), 3003u);
    EXPECT_EQ(FirstAt("STOP 0x0000"), 3004u);
}

// A delay of 120 ticks handed over at a set moment: it ends on the first pass
// whose whole-second count is three above the one the delay began in, so it
// lasts a little over two seconds when begun one millisecond before a whole
// second, three when begun on one, and the same across the counter's wrap.
TEST_F(PlaybackRun, DelayOfTwoSecondsEndsOnWholeSeconds) {
    struct Case {
        const char* name;
        uint32_t tickStart;
        uint64_t handOffAt; // the delay reads the clock one millisecond later
        uint64_t playAt;    // the command after the delay
    } cases[] = {
        {"begun at x.999", 0, 9998, 12002},
        {"begun at x.000", 0, 9999, 13001},
        {"begun 1 ms before the counter wraps", 0xFFFFFFFFu - 9999, 9998, 12706},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        sim::InsertDisc(kVoyageDisc);
        sim::SetTickStart(c.tickStart);
        StartAt(c.handOffAt, Write("delay.link", "[commands]\ndelay 120\nplay 1 0 0 0 1 0 1 0\n"));
        QuitAt(15000);
        Run(Write("idle.link", "[commands]\n"));
        EXPECT_EQ(FirstAt("PLAY 0x000C"), c.playAt);
    }
}

// A loop outlives its script and the loading of another file; pause holds
// it, playpause lets it go on, stop ends it.
TEST_F(PlaybackRun, LoopLivesUntilAStopEndsIt) {
    sim::InsertDisc(kVoyageDisc);
    StartAt(5500, Write("other.link", "[commands]\ndelay 60\n"));
    StartAt(7500, Write("pause.link", "[commands]\npause\n"));
    StartAt(9500, Write("resume.link", "[commands]\nplaypause\n"));
    StartAt(12500, Write("stop.link", "[commands]\nstop\n"));
    QuitAt(14000);
    EXPECT_EQ(Run(Write("loop.link", "[commands]\nloop 1 0 0 0 1 0 1 0 -- one second\n")), 0);
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=TMSF -> 0
3.001 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
3.002 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x999 to 4.000
4.001 [1] STATUS 0x0100 item=MODE -> 0 = STOP
4.001 [1] PAUSE 0x0002 -> 262
4.001 [1] SET 0x0400 format=TMSF -> 0
4.001 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
4.002 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x999 to 5.000
5.001 [1] STATUS 0x0100 item=MODE -> 0 = STOP
5.001 [1] PAUSE 0x0002 -> 262
5.001 [1] SET 0x0400 format=TMSF -> 0
5.001 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
5.002 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x498 to 5.499
5.500 second start other.link -> 0
5.500 WM_COMMAND 3
5.500 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x251 to 6.000
6.002 [1] STATUS 0x0100 item=MODE -> 0 = STOP
6.002 [1] PAUSE 0x0002 -> 262
6.002 [1] SET 0x0400 format=TMSF -> 0
6.002 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
6.004 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x499 to 7.000
7.002 [1] STATUS 0x0100 item=MODE -> 0 = STOP
7.002 [1] PAUSE 0x0002 -> 262
7.002 [1] SET 0x0400 format=TMSF -> 0
7.002 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
7.003 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x497 to 7.499
7.500 second start pause.link -> 0
7.500 WM_COMMAND 3
7.500 [1] STATUS 0x0100 item=MODE -> 0 = PLAY
7.500 [1] PAUSE 0x0002 -> 0
9.500 second start resume.link -> 0
9.500 WM_COMMAND 3
9.500 [1] STATUS 0x0100 item=MODE -> 0 = STOP
9.500 [1] SET 0x0400 format=TMSF -> 0
9.500 [1] PLAY 0x0008 to=T1 0:01.00 -> 0
9.500 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x507 to 10.006
10.007 [1] STATUS 0x0100 item=MODE -> 0 = STOP
10.007 [1] PAUSE 0x0002 -> 262
10.007 [1] SET 0x0400 format=TMSF -> 0
10.007 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
10.008 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x999 to 11.006
11.007 [1] STATUS 0x0100 item=MODE -> 0 = STOP
11.007 [1] PAUSE 0x0002 -> 262
11.007 [1] SET 0x0400 format=TMSF -> 0
11.007 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
11.008 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x999 to 12.006
12.007 [1] STATUS 0x0100 item=MODE -> 0 = STOP
12.007 [1] PAUSE 0x0002 -> 262
12.007 [1] SET 0x0400 format=TMSF -> 0
12.007 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0
12.008 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x492 to 12.499
12.500 second start stop.link -> 0
12.500 WM_COMMAND 3
12.500 [1] STATUS 0x0100 item=MODE -> 0 = PLAY
12.500 [1] STOP 0x0000 -> 0
14.000 outside WM_COMMAND 4
14.000 WM_COMMAND 4
14.000 p1 destroyed
14.001 [1] STOP 0x0000 -> 0
14.001 [1] CLOSE 0x0000 -> 0
)");
}

// A pause leaves nothing for a wait to wait for: it holds, asking nothing,
// until the next file is loaded.
TEST_F(PlaybackRun, WaitAfterPauseHoldsUntilTheNextLoad) {
    sim::InsertDisc(kVoyageDisc);
    StartAt(20000, Write("next.link", "[commands]\nplaytrack 2\n"));
    QuitAt(21000);
    Run(Write("paused.link", "[commands]\nplay 1 0 0 0 2 0 0 0\npause\nwait\nstop\n"));
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=TMSF -> 0
3.001 [1] PLAY 0x000C from=T1 0:00.00 to=T2 0:00.00 -> 0
3.002 [1] PAUSE 0x0002 -> 0
20.000 second start next.link -> 0
20.000 WM_COMMAND 3
20.000 [1] STATUS 0x0102 item=NUMBER_OF_TRACKS -> 0 = 3
20.000 [1] SET 0x0400 format=TMSF -> 0
20.000 [1] STATUS 0x0112 item=LENGTH track=3 -> 0 = 5:01.00
20.000 [1] PLAY 0x000C from=T2 0:00.00 to=T3 5:00.74 -> 0
21.000 outside WM_COMMAND 4
21.000 WM_COMMAND 4
21.000 p1 destroyed
21.001 [1] STOP 0x0000 -> 0
21.001 [1] CLOSE 0x0000 -> 0
)");
}

// The main loop runs the idle step once after each message it handles and
// on every pass with an empty queue, never after the quit message: during a
// wait, one mode request a pass shows each idle step.
TEST_F(PlaybackRun, IdleStepOncePerPassNeverAfterQuit) {
    sim::InsertDisc(kVoyageDisc);
    CommandAt(5000, 7, 5); // a command the window ignores, five times
    QuitAt(6000);
    Run(Write("wait.link", "[commands]\nplay 1 0 0 0 2 0 0 0\nwait\n"));
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=TMSF -> 0
3.001 [1] PLAY 0x000C from=T1 0:00.00 to=T2 0:00.00 -> 0
3.003 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x1997 to 4.999
5.000 outside WM_COMMAND 7 x5
5.000 {WM_COMMAND 7 | [1] STATUS 0x0100 item=MODE -> 0 = PLAY} x5 to 5.004
5.005 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x995 to 5.999
6.000 outside WM_COMMAND 4
6.000 WM_COMMAND 4
6.000 p1 destroyed
6.000 [1] STATUS 0x0100 item=MODE -> 0 = PLAY
6.001 [1] STOP 0x0000 -> 0
6.001 [1] CLOSE 0x0000 -> 0
)");
}

} // namespace
} // namespace scenario
