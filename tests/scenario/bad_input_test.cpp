// Whole runs on input that is large, changing or wrong: a very long script, a
// file replaced between loads, and ten thousand loads in a row. Leaks show
// under the sanitize preset; here the atom table, the file handles, the
// registry's blocks and the player state are checked after every load.
#include "tests/scenario/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "player/player.h"

namespace scenario {
namespace {

class BadInputRun : public Scenario {};

size_t CountRequests(uint32_t message, bool withFrom = false) {
    size_t n = 0;
    for (const cddrive::LogEntry& e : sim::MciLog())
        n += e.message == message && (!withFrom || cddrive::HasFrom(e));
    return n;
}

// One command a pass, a hundred thousand passes: every command runs once, in
// order, and the script is freed on the pass after the last.
TEST_F(BadInputRun, ScriptOfAHundredThousandCommands) {
    const char* cycle[] = {"play 1 0 0 0 1 0 0 10", "pause", "playpause", "stop", "resume"};
    constexpr uint32_t kCommands = 100'000;
    std::string text = "[cd]\nident=55015\n[commands]\n";
    for (uint32_t i = 0; i < kCommands; ++i)
        text += std::string(cycle[i % 5]) + "\n";
    sim::InsertDisc(kVoyageDisc);

    const uint64_t first = 3001;              // the load's pass runs the first command
    const uint64_t ended = first + kCommands; // the pass that finds the list exhausted
    uint32_t count = 0;
    bool runningBeforeEnd = false, goneAfterEnd = false;
    At(first + 1, [&] { count = Player.currentPlayer ? Player.currentPlayer->script->count : 0; });
    At(ended, [&] { runningBeforeEnd = Player.currentPlayer != nullptr; });
    At(ended + 1, [&] { goneAfterEnd = Player.currentPlayer == nullptr; });
    QuitAt(ended + 1000);
    EXPECT_EQ(Run(Write("long.link", text)), 0);

    EXPECT_EQ(count, kCommands);
    EXPECT_TRUE(runningBeforeEnd);
    EXPECT_TRUE(goneAfterEnd);
    EXPECT_EQ(sim::CdDrive().dropped, 0u);
    EXPECT_EQ(CountRequests(MCI_PLAY, true), kCommands / 5); // the plays
    EXPECT_EQ(CountRequests(MCI_PLAY), 2 * kCommands / 5);   // and playpause playing on
    EXPECT_EQ(CountRequests(MCI_PAUSE), kCommands / 5);      // the pauses
    EXPECT_EQ(CountRequests(MCI_STOP), kCommands / 5 + 1);   // and shutdown's
    std::vector<uint64_t> stops;
    for (const cddrive::LogEntry& e : sim::MciLog())
        if (e.message == MCI_STOP) stops.push_back(e.ms);
    ASSERT_GE(stops.size(), 2u);
    EXPECT_EQ(stops[stops.size() - 2], ended - 2); // the last command that sends
    EXPECT_EQ(stops.back(), ended + 1000 + 1);     // then shutdown's
    EXPECT_TRUE(Player.paused);
    EXPECT_FALSE(Player.looping);
}

// The same path, with other contents at each load: each load reads the file
// as it is then, and a file another program holds for writing is not read.
TEST_F(BadInputRun, FileReplacedBetweenLoads) {
    sim::InsertDisc(kVoyageDisc);
    std::string path =
        Write("disc.link", "[cd]\nident=55015\n[commands]\nplay 1 0 0 0 1 0 5 0\nwait\n");
    auto replaceAt = [&](uint64_t ms, std::string text) {
        At(ms, [this, text] { Write("disc.link", text); });
        StartAt(ms, path);
    };
    replaceAt(4000, "[commands]\nplaytrack 3\n");
    int hold = 0;
    At(5000, [&] { hold = sim::HoldFileForWriting(path.c_str()); });
    StartAt(5000, path); // held: not read, the script is dropped
    At(5100, [&] { sim::ReleaseFile(hold); });
    replaceAt(6000, "[commands]\nstop\nplay 1 0\n"); // a syntax error
    std::string big = "[commands]\nplay 2 0 0 0 2 0 0 1\n";
    big.insert(0, std::string(200'000, '-') + "\n"); // a long line before the head
    replaceAt(7000, big);
    At(8000, [&] { std::filesystem::remove(path); });
    StartAt(8000, path);
    QuitAt(9000);
    Run(path);
    EXPECT_EQ(StoryAfterStartUp(), R"(
3.001 [0] OPEN 0x2002 -> 0 = device 1
3.001 [1] SET 0x0400 format=MSF -> 0
3.001 [1] STATUS 0x0102 item=LENGTH -> 0 = 12:13.40
3.001 [1] SET 0x0400 format=TMSF -> 0
3.001 [1] PLAY 0x000C from=T1 0:00.00 to=T1 0:05.00 -> 0
3.003 [1] STATUS 0x0100 item=MODE -> 0 = PLAY x997 to 3.999
4.000 second start disc.link -> 0
4.000 WM_COMMAND 3
4.000 [1] STATUS 0x0102 item=NUMBER_OF_TRACKS -> 0 = 3
4.000 [1] SET 0x0400 format=TMSF -> 0
4.000 [1] STATUS 0x0112 item=LENGTH track=3 -> 0 = 5:01.00
4.000 [1] PLAY 0x000C from=T3 0:00.00 to=T3 5:00.74 -> 0
5.000 {second start disc.link -> 0 | WM_COMMAND 3} x3 to 7.000
7.000 [1] SET 0x0400 format=TMSF -> 0
7.000 [1] PLAY 0x000C from=T2 0:00.00 to=T2 0:00.01 -> 0
8.000 second start disc.link -> 0
8.000 WM_COMMAND 3
9.000 outside WM_COMMAND 4
9.000 WM_COMMAND 4
9.000 p1 destroyed
9.001 [1] STOP 0x0000 -> 0
9.001 [1] CLOSE 0x0000 -> 0
)");
    EXPECT_EQ(sim::OpenFileHandles(), 0u);
    EXPECT_EQ(sim::LiveAtoms(), 0u);
}

// Ten thousand second starts, one every four milliseconds, cycling through
// files that load, do not parse, do not exist, name another disc and have no
// command section. After each load: the player state that load leaves, no
// atom left in the table, no file open, the registry's blocks unchanged.
TEST_F(BadInputRun, TenThousandLoadsInARow) {
    struct Kind {
        const char* name;
        const char* text; // null: no such file
        bool installed, looping;
    } kinds[] = {
        {"loads.link", "[cd]\nident=55015\n[commands]\nloop 1 0 0 0 1 0 1 0\nwait\n", true, true},
        {"syntax.link", "[cd]\nident=55015\n[commands]\nplay 1 0\n", false,
         true}, // the loop plays on
        {"missing.link", nullptr, false, true},
        {"refused.link", "[cd]\nident=55016\n[commands]\nstop\n", false, false}, // ends the loop
        {"nocommands.link", "[cd]\nident=55015\nname=A Long Voyage\n", false, false},
    };
    for (const Kind& k : kinds)
        if (k.text) Write(k.name, k.text);
    sim::InsertDisc(kVoyageDisc);

    constexpr int kLoads = 10'000;
    constexpr uint64_t kFirst = 4000, kEvery = 4;
    std::vector<std::string> wrong;
    size_t blocks = 0;
    for (int i = 0; i < kLoads; ++i) {
        const Kind& k = kinds[i % 5];
        uint64_t at = kFirst + kEvery * static_cast<uint64_t>(i);
        StartAt(at, folder + "/" + k.name);
        // One millisecond on, the load and the idle step after it are done.
        At(at + 1, [&, i] {
            if (i == 0) blocks = sim::LiveGlobalBlocks();
            bool installed = Player.currentPlayer != nullptr;
            bool ok = installed == k.installed && Player.looping == k.looping &&
                      Player.paused == !k.looping && !Player.waiting && !Player.delaying &&
                      sim::LiveAtoms() == 0 && sim::OpenFileHandles() == 0 &&
                      sim::LiveGlobalBlocks() == blocks;
            if (!ok) wrong.push_back("load " + std::to_string(i) + " of " + k.name);
        });
    }
    QuitAt(kFirst + kEvery * kLoads + 100);
    EXPECT_EQ(Run(folder + "/loads.link"), 0);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, the first: " << wrong.front();
    EXPECT_EQ(sim::ProcessesStarted(), 1u + kLoads + 1u);
    EXPECT_EQ(CountRequests(MCI_OPEN), 1u);
}

// Paths that name no link file, as the own start's path and handed over to a
// running copy: nothing of them is read, the load is refused as an unreadable
// file is (the loop of the script before plays on), and the quit ends the
// program with nothing left behind.
TEST_F(BadInputRun, DevicesPipesAndHugeFilesAreRefusedUnread) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> make; // the path, given the folder
    } cases[] = {
        {"an endless device", [](const std::string&) { return std::string("/dev/zero"); }},
        {"a random device", [](const std::string&) { return std::string("/dev/urandom"); }},
        {"a pipe with a writer that never writes",
         [](const std::string& dir) {
             std::string fifo = dir + "/pipe.link";
             mkfifo(fifo.c_str(), 0600);
             return fifo;
         }},
        {"a file above the limit",
         [](const std::string& dir) {
             std::string path = dir + "/huge.link";
             std::ofstream(path) << "[commands]\nstop\n";
             std::filesystem::resize_file(path, kMaxLinkFileBytes + 1ull);
             return path;
         }},
    };
    for (const Case& c : cases) {
        for (bool handedOver : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (handedOver ? ", handed over" : ", own start"));
            Restart();
            sim::InsertDisc(kVoyageDisc);
            std::string path = c.make(folder);
            int writer = open(path.c_str(), O_RDWR | O_NONBLOCK); // holds a pipe open
            std::string loop = Write("loop.link", "[commands]\nloop 1 0 0 0 1 0 1 0\n");
            bool installed = true, looping = false;
            unsigned reads = 0;
            At(4000, [&] { reads = sim::FileReadCalls(); });
            if (handedOver) StartAt(4000, path);
            At(4001, [&] {
                installed = Player.currentPlayer != nullptr;
                looping = Player.looping;
                reads = sim::FileReadCalls() - reads;
            });
            QuitAt(5000);
            EXPECT_EQ(Run(handedOver ? loop : path), 0);
            if (writer >= 0) close(writer);
            EXPECT_FALSE(installed);
            EXPECT_EQ(looping, handedOver) << "a refused load keeps the loop before it";
            if (handedOver) {
                EXPECT_EQ(reads, 0u) << "nothing of it is read";
            }
            EXPECT_EQ(CountRequests(MCI_OPEN), 1u);
            EXPECT_EQ(sim::OpenFileHandles(), 0u);
            EXPECT_EQ(sim::LiveAtoms(), 0u);
        }
    }
}

// Ten megabytes of play lines are far more than any link file holds, and
// still load whole.
TEST_F(BadInputRun, TenMegabytesOfPlayLinesLoad) {
    const std::string line = "play 1 0 0 0 1 0 1 0\n";
    std::string text = "[commands]\n";
    while (text.size() + line.size() <= 10'000'000)
        text += line;
    ASSERT_LT(text.size(), kMaxLinkFileBytes);
    int32_t count = 0;
    At(3002, [&] { count = Player.currentPlayer ? Player.currentPlayer->script->count : 0; });
    QuitAt(3100);
    EXPECT_EQ(Run(Write("ten.link", text)), 0);
    EXPECT_EQ(count, static_cast<int32_t>((text.size() - 11) / line.size()));
}

} // namespace
} // namespace scenario
