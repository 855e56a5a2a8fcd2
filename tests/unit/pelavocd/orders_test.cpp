// The sound orders and which reports the drive's clock believes: a play and
// a pause posted at once both reach the worker, and a report of another
// play's stream never moves the clock of the current one.
#include "pelavocd/orders.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelavocd {
namespace {

TEST(OrdersTest, EveryOrderReachesTheWorkerInTheOrderPosted) {
    OrderQueue queue;
    uint32_t play = Push(queue, Order{OrderKind::Play, 450, 750});
    uint32_t hold = Push(queue, Order{OrderKind::Hold});
    uint32_t resume = Push(queue, Order{OrderKind::Play, 450, 750});
    EXPECT_EQ(hold, play + 1);
    EXPECT_EQ(resume, hold + 1);
    std::vector<Order> taken;
    for (Order order; Pop(queue, order);)
        taken.push_back(order);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].kind, OrderKind::Play);
    EXPECT_EQ(taken[0].serial, play);
    EXPECT_EQ(taken[0].from, 450u);
    EXPECT_EQ(taken[1].kind, OrderKind::Hold);
    EXPECT_EQ(taken[2].serial, resume);
}

TEST(OrdersTest, AStuckWorkerKeepsTheLatestOrders) {
    OrderQueue queue;
    uint32_t last = 0;
    for (size_t i = 0; i < kMaxPendingOrders + 10; ++i)
        last = Push(queue, Order{OrderKind::Play, uint32_t(i), 1000});
    EXPECT_EQ(queue.pending.size(), kMaxPendingOrders);
    EXPECT_EQ(queue.pending.back().serial, last);
}

// The drive's current play is order 7, begun at drive time 5000 from frame
// 450 (0:06 on the disc); the play before it (order 5) ended at frame 600.
TEST(OrdersTest, TheClockTakesFramesOnlyFromItsOwnPlay) {
    struct Case {
        const char* name;
        Report report;
        uint32_t ageMs;
        bool audible;
        uint32_t frames;
    };
    const Case cases[] = {
        {"the stream of this play, 30 frames in", {7, 7, true, false, 480}, 5, true, 30},
        {"held at once: the hold's report names this play", {8, 7, true, false, 450}, 5, true, 0},
        {"the hold reported with the last play's frame: nothing heard of this one",
         {8, 5, true, false, 600},
         5,
         false,
         0},
        {"not taken up yet: at its first frame", {6, 5, true, false, 600}, 5, true, 0},
        {"the device lost", {7, 7, false, false, 480}, 5, false, 0},
        {"the device's position stands", {7, 7, true, true, 480}, 5, false, 0},
        {"a report too old to say what is heard", {7, 7, true, false, 480}, kQuietMs, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heard heard = HeardOf(c.report, 7, 5000, 450, c.ageMs);
        EXPECT_EQ(heard.audible, c.audible);
        EXPECT_EQ(heard.frames, c.frames);
        EXPECT_EQ(heard.sinceMs, 5000u);
    }
}

// A play held at once, on the clock: a play that has played out, a new play
// held at once, and the hold's report. Before the clock looked at the play a
// report came from, the drive jumped past the new play's end and stopped it.
TEST(OrdersTest, AHoldRightAfterAPlayLeavesTheDriveAtThePlaysStart) {
    DriveClock clock;
    Tick(clock, 5000, Heard{});
    Report afterHold{8, 5, true, false, 600}; // the worker never began play 7
    uint64_t now = Tick(clock, 5002, HeardOf(afterHold, 7, 5000, 450, 1));
    EXPECT_LT(now, TimeOfFrames(5000, 10)) << "the clock jumped into the play";
}

} // namespace
} // namespace pelavocd
