// The command list player: one command per pass, waits, delays and loops, on
// the virtual drive.
#include "player/player.h"

#include "cdaudio/cdaudio.h"
#include "linkfile/memorystream.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tools/simrun/program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The voyage disc: tracks of 4:00.00, 3:12.40 and 5:01.00.
const std::vector<uint32_t>& kDisc = simrun::kVoyageDisc;

// The requests since the log was last cleared, as "MESSAGE flags".
std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const cddrive::LogEntry& e : sim::MciLog()) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %#x", cddrive::MessageName(e.message), e.flags);
        out.push_back(text);
    }
    sim::ClearMciLog();
    return out;
}

// One pass of the main loop with an empty queue: PeekMessageA moves the clock.
void Pass() {
    sim::Tick();
    IdleStep();
}

LinkScript* Parse(const std::string& commands) {
    std::string text = "[commands]\n" + commands;
    MemoryStream stream(text.data(), static_cast<uint32_t>(text.size()));
    LoadStatus status{};
    LinkScript* script = ParseLinkFile(&stream, &status);
    EXPECT_EQ(status.code, 0) << commands;
    return script;
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simrun::ResetProgram();
        AppRegistry = NewRegistry();
        RegisterCdAudio(AppRegistry);
        sim::InsertDisc(kDisc);
        RequestBlock request{};
        Dispatch(CdAudioDevice, CdCommand::Open, &request, AppRegistry);
        ASSERT_EQ(request.result, 0);
        sim::ClearMciLog();
    }
    void TearDown() override { simrun::ResetProgram(); }

    void Install(const std::string& commands) {
        EndScript(Player.currentPlayer);
        Player.currentPlayer = new ScriptPlayer(Parse(commands));
    }
    // Runs passes until the script has ended, at most limit passes.
    int RunToEnd(int limit = 100000) {
        int passes = 0;
        while (Player.currentPlayer && passes < limit) {
            IdleStep();
            ++passes;
        }
        return passes;
    }
};

TEST_F(PlayerTest, EmptyScriptEndsOnFirstPassSendingNothing) {
    Install("");
    IdleStep();
    EXPECT_EQ(Player.currentPlayer, nullptr);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(PlayerTest, NoScriptNoLoopCallsNoPlatformFunction) {
    uint64_t before = sim::PlatformCalls();
    for (int i = 0; i < 1000; ++i)
        IdleStep();
    EXPECT_EQ(sim::PlatformCalls(), before);
}

// Each command on its own, from a player that is not paused and loops.
TEST_F(PlayerTest, EachCommandSendsItsRequestsAndSetsItsState) {
    struct Case {
        const char* line;
        std::vector<std::string> requests;
        bool paused, looping;
        DiscAddress end;
    } cases[] = {
        {"play 1 0 0 0 2 0 0 0", {"MCI_SET 0x400", "MCI_PLAY 0xc"}, false, false, {2, 0, 0, 0}},
        {"play", // to the last frame of the disc: the end is looked up first
         {"MCI_SET 0x400", "MCI_SET 0x400", "MCI_STATUS 0x100", "MCI_STATUS 0x110", "MCI_PLAY 0x8"},
         false,
         false,
         {0, 0, 0, 0}},
        {"stop", {"MCI_STOP 0"}, true, false, {0, 0, 0, 0}},
        {"eject", {"MCI_SET 0x100"}, true, false, {0, 0, 0, 0}},
        {"pause", {"MCI_PAUSE 0x2"}, true, true, {3, 0, 0, 0}}, // no reset: the loop stays
        {"playtrack 2 2",
         {"MCI_SET 0x400", "MCI_STATUS 0x112", "MCI_PLAY 0xc"},
         false,
         false,
         {2, 3, 12, 39}},
        {"loop 1 0 0 0 1 1 0 0", {"MCI_SET 0x400", "MCI_PLAY 0xc"}, false, true, {1, 1, 0, 0}},
        {"loop 0 0 0 0 3 0 0 0", {}, false, false, {3, 0, 0, 0}},
        {"wait", {}, true, true, {3, 0, 0, 0}},
        {"resume", {}, true, true, {3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Player.paused = true; // keeps the loop from replaying in the same pass
        Player.looping = true;
        Player.segmentEnd = DiscAddress{3, 0, 0, 0};
        Install(c.line);
        IdleStep();
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(Player.paused, c.paused);
        EXPECT_EQ(Player.looping, c.looping);
        EXPECT_EQ(std::memcmp(&Player.segmentEnd, &c.end, sizeof c.end), 0)
            << Player.segmentEnd.track << " " << Player.segmentEnd.minute << ":"
            << Player.segmentEnd.second << "." << Player.segmentEnd.frame;
        EndScript(Player.currentPlayer);
        sim::InsertDisc(kDisc); // stopped, door closed
        sim::ClearMciLog();
    }
}

TEST_F(PlayerTest, CommandsRunOnConsecutivePassesAndTheListEnds) {
    Install("play 1 0 0 0 1 0 10 0\nplay 2 0 0 0 2 0 10 0\nstop");
    IdleStep();
    EXPECT_EQ(Requests().back(), "MCI_PLAY 0xc");
    IdleStep();
    EXPECT_EQ(Player.segmentStart.track, 2);
    IdleStep();
    EXPECT_EQ(Requests().back(), "MCI_STOP 0");
    ASSERT_NE(Player.currentPlayer, nullptr);
    IdleStep(); // finds the list exhausted
    EXPECT_EQ(Player.currentPlayer, nullptr);
}

TEST_F(PlayerTest, WaitHoldsWhileTheDrivePlaysAndEndsWhenItStops) {
    Install("play 1 0 0 0 1 0 2 0\nwait\nstop");
    IdleStep(); // play: two seconds of track 1
    const uint64_t playedAt = sim::MciLog().back().ms;
    IdleStep(); // wait
    sim::ClearMciLog();
    while (Player.waiting)
        Pass();
    // The stretch is 150 frames, its end frame not played: 2000 ms. A pass a
    // millisecond polls the drive, and the first one at its end ends the wait.
    EXPECT_EQ(sim::Elapsed() - playedAt, 2000u);
    for (const std::string& r : Requests())
        EXPECT_EQ(r, "MCI_STATUS 0x100"); // only mode polls
    IdleStep();
    EXPECT_EQ(Requests(), std::vector<std::string>{"MCI_STOP 0"});
}

TEST_F(PlayerTest, WaitAfterPauseNeverEndsAndAsksNothing) {
    Install("pause\nwait\nstop");
    IdleStep();
    IdleStep();
    Requests();
    for (int i = 0; i < 5000; ++i)
        IdleStep();
    EXPECT_TRUE(Player.waiting);
    EXPECT_TRUE(Requests().empty());
}

// How long a delay lasts, in milliseconds of the counter, for the count that
// the delay command reads when it runs.
uint64_t DelayLength(uint32_t startTick, uint32_t ticks) {
    sim::SetTickStart(startTick - static_cast<uint32_t>(sim::Elapsed()) - 1);
    char line[32];
    std::snprintf(line, sizeof line, "delay %u", ticks);
    Player.currentPlayer = new ScriptPlayer(Parse(line));
    sim::SetQuantum(1);
    IdleStep(); // the delay command reads the clock
    uint64_t began = sim::Elapsed();
    while (Player.delaying)
        IdleStep(); // reads the clock once, a millisecond on
    uint64_t length = sim::Elapsed() - began;
    EndScript(Player.currentPlayer);
    return length;
}

TEST_F(PlayerTest, DelayEndsOnWholeSecondSteps) {
    struct Case {
        uint32_t startTick, ticks;
        uint64_t ms; // from the delay's reading of the counter to the reading that ends it
    } cases[] = {
        {999, 120, 2001},  // just before a whole second: a little over 2 s
        {1000, 120, 3000}, // exactly on one: 3 s
        {2999, 0, 1},      // a delay of 0 ends at the next whole second
        {4000, 0, 1000},
        {5999, 60, 1001},
        {5999, 119, 1001},
        // Across the counter's wrap the whole seconds count on as if it never
        // wrapped: 795 ms past a second, three steps are 2205 ms away.
        {0xFFFFFFFFu - 1500, 120, 2205},
        {0xFFFFFFFFu - 300, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startTick << " + " << c.ticks);
        EXPECT_EQ(DelayLength(c.startTick, c.ticks), c.ms);
    }
}

TEST_F(PlayerTest, HugeDelayDoesNotEndAtOnce) {
    // Its deadline in ticks wraps; it must still wait its whole length.
    sim::SetTickStart(600000);
    Install("delay 4294967000");
    IdleStep();
    sim::Advance(uint64_t{30} * 24 * 3600 * 1000);
    IdleStep();
    EXPECT_TRUE(Player.delaying);
}

TEST_F(PlayerTest, LoopReplaysUntilStoppedAndOutlivesItsScript) {
    Install("loop 1 0 0 0 1 0 1 0");
    IdleStep();
    IdleStep(); // the list has ended; the loop goes on
    EXPECT_EQ(Player.currentPlayer, nullptr);
    EXPECT_TRUE(Player.looping);
    Requests();
    sim::Advance(1500);
    IdleStep(); // the drive has stopped: pause, then the stretch again
    EXPECT_EQ(Requests(), (std::vector<std::string>{"MCI_STATUS 0x100", "MCI_PAUSE 0x2",
                                                    "MCI_SET 0x400", "MCI_PLAY 0xc"}));
    IdleStep();
    EXPECT_EQ(Requests(), std::vector<std::string>{"MCI_STATUS 0x100"}); // playing again

    Install("pause"); // suspends the loop
    IdleStep();
    sim::Advance(3000);
    Requests();
    for (int i = 0; i < 100; ++i)
        IdleStep();
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Player.looping);

    Install("playpause"); // resumes: the drive plays on, the loop is supervised again
    IdleStep();
    EXPECT_FALSE(Player.paused);
    Install("stop");
    IdleStep();
    EXPECT_FALSE(Player.looping);
}

TEST_F(PlayerTest, PlayPauseTogglesFromWhatTheDriveReports) {
    Install("play 1 0 0 0 2 0 0 0\nplaypause\nplaypause");
    IdleStep();
    IdleStep();
    EXPECT_TRUE(Player.paused);
    EXPECT_EQ(sim::MciMode(), cddrive::kModePause);
    IdleStep();
    EXPECT_FALSE(Player.paused);
    EXPECT_EQ(sim::MciMode(), cddrive::kModePlay);
}

// A loop's play that fails is sent again only while it may still succeed:
// out of range for the disc, never; for any other refusal, no sooner than a
// second after the last, also when the millisecond counter wraps meanwhile,
// while the drive's mode is still asked on every pass.
TEST_F(PlayerTest, RefusedPlayOfALoopEndsItOrIsRetriedOnceASecond) {
    constexpr uint32_t kNearTheTop = 0xFFFFFFFFu - 4'500; // wraps 4.5 s into the run
    struct Case {
        const char* what;
        const char* loop;
        uint32_t error; // injected into every play; 0: none, the drive's own answer
        bool ends;
        uint32_t tickStart;
    } cases[] = {
        {"a track beyond the disc's last", "loop 4 0 0 0 4 0 1 0", 0, true, 0},
        {"an end beyond the disc's end", "loop 3 0 0 0 3 9 0 0", 0, true, 0},
        {"out of range, as any drive says it", "loop 1 0 0 0 1 0 1 0", MCIERR_OUTOFRANGE, true, 0},
        {"a drive fault", "loop 1 0 0 0 1 0 1 0", MCIERR_HARDWARE, false, 0},
        {"no disc yet", "loop 1 0 0 0 1 0 1 0", MCIERR_DEVICE_NOT_READY, false, 0},
        {"no disc yet, across the counter's wrap", "loop 1 0 0 0 1 0 1 0", MCIERR_DEVICE_NOT_READY,
         false, kNearTheTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        sim::SetTickStart(c.tickStart);
        if (c.error) sim::FailMci(MCI_PLAY, c.error);
        Install(c.loop);
        IdleStep();
        EXPECT_EQ(Player.looping, !c.ends);
        std::vector<uint64_t> plays = {sim::MciLog().back().ms}; // the loop command's own
        Requests();
        // Ten seconds of passes.
        uint64_t until = sim::Elapsed() + 10'000;
        size_t passes = 0;
        for (; sim::Elapsed() < until; ++passes)
            Pass();
        size_t modes = 0;
        for (const cddrive::LogEntry& e : sim::MciLog()) {
            if (e.message == MCI_PLAY) plays.push_back(e.ms);
            modes += e.message == MCI_STATUS;
        }
        if (c.ends) {
            EXPECT_EQ(plays.size() + modes, 1u) << "an ended loop asks nothing";
        } else {
            EXPECT_EQ(plays.size(), 10u) << "a play a second";
            // A second after the refusal, which is read a millisecond after its play.
            for (size_t i = 1; i < plays.size(); ++i)
                EXPECT_EQ(plays[i] - plays[i - 1], 1001u)
                    << "between plays " << i - 1 << " and " << i;
            EXPECT_EQ(modes, passes) << "the mode on every pass";
        }
        EXPECT_EQ(Player.looping, !c.ends);
    }
}

// Once the refusal passes, the loop plays and is supervised as ever.
TEST_F(PlayerTest, LoopRefusedWhileTheDoorIsOpenPlaysOnceItCloses) {
    sim::OpenDoor();
    Install("loop 1 0 0 0 1 0 1 0");
    IdleStep();
    EXPECT_TRUE(Player.looping);
    sim::Advance(500);
    sim::InsertDisc(kDisc);
    Requests();
    IdleStep(); // half a second after the refusal: not yet
    EXPECT_EQ(Requests(), std::vector<std::string>{"MCI_STATUS 0x100"});
    sim::Advance(500);
    IdleStep();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"MCI_STATUS 0x100", "MCI_PAUSE 0x2",
                                                    "MCI_SET 0x400", "MCI_PLAY 0xc"}));
    EXPECT_EQ(sim::MciMode(), cddrive::kModePlay);
    IdleStep();
    EXPECT_EQ(Requests(), std::vector<std::string>{"MCI_STATUS 0x100"});
}

} // namespace
