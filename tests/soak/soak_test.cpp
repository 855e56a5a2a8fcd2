// The soak: a loop kept running for over a million idle passes while 10,000
// second starts hand over link files (some loaded, some refused) and the
// millisecond counter wraps twice. The atom table, the global blocks, the open
// files and the heap come back to where they were, every load takes effect,
// and the loop replays its stretch at the same interval throughout. Too long
// for every test run: label soak, `make soak`.
#include "tests/unit/hardening/harness.h"

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace hardening;
using cddrive::LogEntry;

constexpr uint32_t kCounterTop = 0xFFFFFFFFu;

// A folder of link files for one test, removed after it.
class LinkFolder {
  public:
    LinkFolder() {
        char pattern[] = "/tmp/pelavo-soak-XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
    }
    ~LinkFolder() { std::filesystem::remove_all(folder); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string folder;
};

// Bytes the C heap holds in use (the simulation's own records included).
size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Keeps the drive's log short over a long run: takes the plays out of it and
// counts the mode polls, then clears it.
struct DriveTally {
    std::vector<LogEntry> plays;
    uint64_t modePolls = 0;
    void Take() {
        for (const LogEntry& e : sim::MciLog()) {
            if (e.message == cddrive::kPlay) plays.push_back(e);
            modePolls += e.message == cddrive::kStatus && e.item == cddrive::kItemMode;
        }
        sim::ClearMciLog();
    }
};

// A second start's file, and the state the running copy must show once it
// has handled the hand-off.
struct HandOff {
    std::string path;
    bool loads; // a script is installed (and the loop left running)
};

// What one soak run saw.
struct SoakRun {
    int handOffsExitedZero = 0, loadsSeen = 0, refusalsSeen = 0, stateMismatches = 0;
    size_t blocksAfterStartUp = 0, mostAtoms = 0, mostWindows = 0, mostBlocks = 0, mostFiles = 0;
    uint32_t counterAround[4] = {}; // a second before and after each wrap
    DriveTally tally;
    int exitCode = -1;
    uint64_t endedAt = 0;
    size_t atomsLeft = 0, blocksLeft = 0, registryBlocks = 0;
};

constexpr uint64_t kFirstWrapMs = 300'000;
// The jump comes between a refused hand-off and the next, with no delay pending
// (the jump is days of the counter's time, which would end one).
constexpr uint64_t kSecondWrapJumpMs = 600'100, kSecondWrapMs = 700'000;

// The loop runs from the first load to the quit; the hand-offs come every
// everyMs from 5 s on; the counter reads 0 at kFirstWrapMs and, after a jump
// at kSecondWrapJumpMs, again at kSecondWrapMs.
void Soak(const LinkFolder& files, int handOffs, uint64_t everyMs, uint64_t quitMs, SoakRun& run) {
    const std::string loop =
        files.Write("loop.link", "[cd]\nident=55015\n[commands]\nloop 1 0 0 0 1 0 5 0\n");
    // Two seconds: still pending when the next hand-off drops it.
    const std::string delay =
        files.Write("delay.link", "[cd]\nident=55015\n[commands]\ndelay 120\n");
    // Refused in three ways, none of them touching the loop: a syntax error,
    // a file that is not there, a file without commands.
    const HandOff kinds[] = {
        {delay, true}, {files.Write("syntax.link", "[commands]\nresume\nplay 1 0\n"), false},
        {delay, true}, {files.folder + "/missing.link", false},
        {delay, true}, {files.Write("none.link", "[cd]\nident=55015\n"), false},
    };
    constexpr uint64_t kFirstHandOffMs = 5'000;

    FreshStart(quitMs + 60'000);
    sim::InsertDisc(kVoyageDisc);
    sim::SetTickStart(kCounterTop - static_cast<uint32_t>(kFirstWrapMs) + 1);
    for (uint64_t ms = 10'000; ms < quitMs; ms += 10'000)
        sim::At(ms, [&] { run.tally.Take(); });
    // The second wrap: the counter is moved on while the loop runs (the
    // drive, not the counter, times the loop).
    sim::At(kSecondWrapJumpMs,
            [] { sim::SetTickStart(kCounterTop - static_cast<uint32_t>(kSecondWrapMs) + 1); });
    const uint64_t around[4] = {kFirstWrapMs - 1'000, kFirstWrapMs + 1'000, kSecondWrapMs - 1'000,
                                kSecondWrapMs + 1'000};
    for (int i = 0; i < 4; ++i)
        sim::At(around[i], [&run, i] { run.counterAround[i] = sim::TickCount(); });
    sim::At(4'000, [&] { run.blocksAfterStartUp = sim::LiveGlobalBlocks(); });

    for (int k = 0; k < handOffs; ++k) {
        const HandOff& h = kinds[k % std::size(kinds)];
        const uint64_t at = kFirstHandOffMs + k * everyMs;
        sim::At(at, [&run, path = h.path] {
            run.handOffsExitedZero += RunPelavo(path) == 0;
            run.mostAtoms = std::max(run.mostAtoms, sim::LiveAtoms());
            run.mostWindows = std::max(run.mostWindows, sim::LiveWindows());
        });
        // Half-way to the next hand-off: a loaded delay is still pending, a
        // refused file has dropped the one before it; the loop plays on.
        sim::At(at + everyMs / 2, [&run, loads = h.loads] {
            bool loaded = Player.currentPlayer != nullptr && Player.delaying;
            bool refused = Player.currentPlayer == nullptr && !Player.delaying;
            run.loadsSeen += loads && loaded;
            run.refusalsSeen += !loads && refused;
            run.stateMismatches += !Player.looping || sim::LiveAtoms() != 0;
            run.mostBlocks = std::max(run.mostBlocks, sim::LiveGlobalBlocks());
            run.mostFiles = std::max(run.mostFiles, sim::OpenFileHandles());
        });
    }
    QuitAt(quitMs);
    run.exitCode = RunPelavo(loop);
    run.endedAt = sim::Elapsed();
    run.tally.Take();
    run.atomsLeft = sim::LiveAtoms();
    run.registryBlocks = Contents(AppRegistry).blocks;
    run.blocksLeft = sim::LiveGlobalBlocks();
    EndProgram();
}

TEST(Soak, LoopRunsAMillionPassesThroughTenThousandHandOffsAndTwoWraps) {
    constexpr int kHandOffs = 10'000;
    constexpr uint64_t kEveryMs = 130, kQuitMs = 1'350'000;
    LinkFolder files;
    {
        // The same hand-offs in quick succession first: the simulation keeps
        // the capacity of its tables between runs, and the heap's baseline is
        // taken once they have grown to the soak's size.
        SoakRun warmUp;
        Soak(files, kHandOffs, 4, 5'000 + kHandOffs * 4 + 1'000, warmUp);
    }
    SoakRun run;
    run.tally.plays.reserve(1'024); // before the baseline: the plays are the test's own
    const size_t heapBefore = HeapInUse();
    Soak(files, kHandOffs, kEveryMs, kQuitMs, run);
    const size_t heapAfter = HeapInUse();

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.endedAt, kQuitMs + 10);
    // The counter wrapped twice.
    EXPECT_GT(run.counterAround[0], kCounterTop - 2'000);
    EXPECT_LT(run.counterAround[1], 2'000u);
    EXPECT_GT(run.counterAround[2], kCounterTop - 2'000);
    EXPECT_LT(run.counterAround[3], 2'000u);

    // Every hand-off went to the running copy and took effect.
    EXPECT_EQ(run.handOffsExitedZero, kHandOffs);
    EXPECT_EQ(run.mostWindows, 1u) << "a second start made a window";
    EXPECT_EQ(run.mostAtoms, 1u) << "at most the one atom in flight";
    EXPECT_EQ(run.loadsSeen + run.refusalsSeen, kHandOffs);
    EXPECT_EQ(run.stateMismatches, 0) << "the loop stopped, or an atom was left";
    EXPECT_EQ(run.mostBlocks, run.blocksAfterStartUp) << "global blocks grew";
    EXPECT_EQ(run.mostFiles, 0u) << "a link file was left open";

    // The loop ran all along: one poll of the drive per idle pass, and a
    // replay of the same stretch at the same interval, across both wraps.
    const DriveTally& tally = run.tally;
    EXPECT_GE(tally.modePolls, 1'000'000u);
    ASSERT_GT(tally.plays.size(), 200u);
    const uint64_t interval = tally.plays[1].ms - tally.plays[0].ms;
    EXPECT_GE(interval, 5'000u); // the stretch is 5 s: its end frame is not played
    EXPECT_LT(interval, 5'017u);
    for (size_t i = 1; i < tally.plays.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "play " << i << " at " << tally.plays[i].ms << " ms");
        EXPECT_EQ(tally.plays[i].from, tally.plays[0].from);
        EXPECT_EQ(tally.plays[i].to, tally.plays[0].to);
        ASSERT_NEAR(static_cast<double>(tally.plays[i].ms - tally.plays[i - 1].ms),
                    static_cast<double>(interval), 4.0);
    }
    RecordProperty("passes", static_cast<int>(tally.modePolls));
    RecordProperty("plays", static_cast<int>(tally.plays.size()));

    // What is left: no atom, the registry's blocks alone, and the heap as
    // before, give or take the simulation's own bookkeeping of a longer run
    // (about a kilobyte): a leak of even a pointer per load would show as
    // tens of kilobytes.
    EXPECT_EQ(run.atomsLeft, 0u);
    EXPECT_EQ(run.blocksLeft, run.registryBlocks);
    EXPECT_LE(heapAfter > heapBefore ? heapAfter - heapBefore : 0, 4'096u)
        << "the heap grew from " << heapBefore << " to " << heapAfter << " bytes";
    RecordProperty("heap_growth", static_cast<int>(heapAfter - heapBefore));
}

} // namespace
