// The driver's clock: the drive model asked at the time of N frames heard
// reports exactly the N-th frame after the play's start, and the clock goes
// on from the audio without a jump when the audio stops.
#include "pelavocd/clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "cddrive/cddrive.h"

namespace pelavocd {
namespace {

using cddrive::Frames;

// A drive playing frames [from, to) of a one-track disc from sinceMs on.
cddrive::Drive PlayingDrive(uint32_t from, uint32_t to, uint64_t sinceMs) {
    cddrive::Drive drive;
    EXPECT_TRUE(cddrive::InsertDisc(drive, {Frames(10, 0, 0)}));
    cddrive::Request open;
    open.message = cddrive::kOpen;
    open.hasRecord = open.cdAudioType = true;
    cddrive::Send(drive, open, 0);
    cddrive::Request play;
    play.device = 1;
    play.message = cddrive::kPlay;
    play.flags = cddrive::kFrom | cddrive::kTo;
    play.hasRecord = true;
    play.from = from; // MSF, the format a device opens with
    play.to = to;
    EXPECT_EQ(cddrive::Send(drive, play, sinceMs).error, 0u);
    return drive;
}

uint32_t Msf(uint32_t frames) {
    return frames / 4500 | (frames / 75 % 60) << 8 | (frames % 75) << 16;
}

TEST(ClockTest, FramesHeardAreTheFramesTheDriveReports) {
    const uint32_t from = 1000, to = 1000 + 2 * 75 * 60; // two minutes
    for (uint64_t since : {uint64_t{0}, uint64_t{7}, uint64_t{123457}}) {
        SCOPED_TRACE(since);
        cddrive::Drive drive = PlayingDrive(Msf(from), Msf(to), since);
        for (uint32_t heard = 0; heard <= to - from; ++heard) {
            uint64_t at = TimeOfFrames(since, heard);
            ASSERT_EQ(cddrive::PositionAt(drive, at), from + heard) << heard;
            if (heard > 0) {
                ASSERT_EQ(cddrive::PositionAt(drive, at - 1), from + heard - 1) << heard;
            }
        }
        // Playing until every frame has been heard, and not a moment longer.
        uint32_t count = to - from;
        EXPECT_EQ(cddrive::ModeAt(drive, TimeOfFrames(since, count) - 1), cddrive::kModePlay);
        EXPECT_EQ(cddrive::ModeAt(drive, TimeOfFrames(since, count)), cddrive::kModeStop);
    }
}

struct Step {
    uint64_t wallMs;
    bool audible;
    uint32_t frames; // heard of a play that began at drive time 1000
    uint64_t expected;
};

TEST(ClockTest, FollowsTheAudioAndGoesOnFromItWithoutAJump) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"silent: the wall clock",
         {{0, false, 0, 0}, {500, false, 0, 500}, {1000, false, 0, 1000}}},
        {"a play heard 120 ms late, then the audio lost: on from the last frame heard",
         {{1000, true, 0, 1000},
          {1120, true, 0, 1000},
          {2120, true, 75, 2000},
          {2200, false, 0, 2080},
          {3200, false, 0, 3080}}},
        {"a device that stalls: the clock stands, never runs back",
         {{1000, true, 0, 1000},
          {1500, true, 30, 1400},
          {1600, true, 30, 1400},
          {1700, true, 20, 1400}}},
        {"a device faster than the wall clock: no lag to carry",
         {{1000, true, 0, 1000}, {1990, true, 75, 2000}, {2500, false, 0, 2500}}},
        {"wall clock, then a play whose sound starts 100 ms late, then silence",
         {{900, false, 0, 900},
          {1000, false, 0, 1000},
          {1100, true, 0, 1000},
          {1500, true, 30, 1400},
          {1600, false, 0, 1500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveClock clock;
        for (const Step& step : c.steps) {
            Heard heard{step.audible, 1000, step.frames};
            EXPECT_EQ(Tick(clock, step.wallMs, heard), step.expected) << "at wall " << step.wallMs;
        }
    }
}

} // namespace
} // namespace pelavocd
