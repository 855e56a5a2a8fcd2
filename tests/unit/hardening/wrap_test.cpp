// Delays and waits that are pending while the millisecond counter wraps, in
// the whole program: each ends when it should, also across two wraps.
#include "harness.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace hardening;
using cddrive::LogEntry;

constexpr uint32_t kCounterTop = 0xFFFFFFFFu;

std::string WriteLink(const std::string& folder, const std::string& name, const std::string& text) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A delay of D ticks lasts more than D/60 and at most D/60 + 1 whole seconds,
// and a wait ends with the first pass that finds the drive stopped, also when
// the counter wraps while they are pending. Each case starts the counter at
// another place before its top, so that the first wrap falls at another point
// of the first delay; during the wait the counter is moved on so that it wraps
// again in the second delay.
TEST(CounterWraps, DelaysAndWaitsEndOnTimeAcrossTwoWraps) {
    char folder[] = "/tmp/pelavo-wraps-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string script = WriteLink(folder, "wraps.link",
                                         "[commands]\n"
                                         "delay 600\n"
                                         "play 1 0 0 0 1 0 10 0\n"
                                         "wait\n"
                                         "delay 300\n"
                                         "stop\n");
    constexpr uint64_t kJumpMs = 18'000;       // inside the wait
    constexpr uint64_t kSecondWrapMs = 25'000; // inside the second delay
    constexpr uint64_t kPlayMs = 10'000; // 750 frames at 75 a second: the end frame is not played
    const uint32_t tickStarts[] = {kCounterTop - 3'000, kCounterTop - 5'500, kCounterTop - 8'000,
                                   kCounterTop - 12'900, kCounterTop - 13'999};
    for (uint32_t start : tickStarts) {
        SCOPED_TRACE(testing::Message()
                     << "the counter starts " << (kCounterTop - start) << " ms below its top");
        FreshStart();
        sim::InsertDisc(kVoyageDisc);
        sim::SetTickStart(start);
        // From here the counter reads 0 at kSecondWrapMs.
        sim::At(kJumpMs,
                [] { sim::SetTickStart(kCounterTop - static_cast<uint32_t>(kSecondWrapMs) + 1); });
        bool waitingAtJump = false;
        sim::At(kJumpMs + 1, [&] { waitingAtJump = Player.waiting; });
        QuitAt(40'000);
        EXPECT_EQ(RunPelavo(script), 0);

        // The load is the first drive request (the open); the delay starts with it.
        const std::vector<LogEntry>& log = sim::MciLog();
        ASSERT_FALSE(log.empty());
        const uint64_t loadedAt = log.front().ms;
        uint64_t playAt = 0, stoppedSeenAt = 0, stopAt = 0;
        for (const LogEntry& e : log) {
            if (e.message == cddrive::kPlay && !playAt) playAt = e.ms;
            if (e.message == cddrive::kStatus && e.item == cddrive::kItemMode &&
                e.value == cddrive::kModeStop && playAt && !stoppedSeenAt)
                stoppedSeenAt = e.ms;
            if (e.message == cddrive::kStop && !stopAt) stopAt = e.ms;
        }
        ASSERT_NE(playAt, 0u);
        ASSERT_NE(stopAt, 0u);
        ASSERT_NE(stoppedSeenAt, 0u);
        EXPECT_GT(playAt - loadedAt, 10'000u);
        EXPECT_LE(playAt - loadedAt, 11'000u + 2);
        EXPECT_TRUE(waitingAtJump);
        EXPECT_GE(stoppedSeenAt, playAt + kPlayMs);
        EXPECT_LE(stoppedSeenAt, playAt + kPlayMs + 2) << "the wait saw the stop at once";
        EXPECT_GT(stopAt - stoppedSeenAt, 5'000u);
        EXPECT_LE(stopAt - stoppedSeenAt, 6'000u + 2);
        EXPECT_LT(stoppedSeenAt, kSecondWrapMs);
        EXPECT_GT(stopAt, kSecondWrapMs) << "the second delay spans the second wrap";
        EXPECT_EQ(Player.currentPlayer, nullptr) << "the script ran to its end";
        EXPECT_FALSE(Player.waiting);
        EXPECT_FALSE(Player.delaying);
        EndProgram();
    }
    std::filesystem::remove_all(folder);
}

} // namespace
