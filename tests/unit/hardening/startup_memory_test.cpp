// Start-up with each of its global-memory allocations failing in turn, the
// whole program running an example on its disc: the program never crashes or
// hangs, registers all it could but the one entry that failed, plays as far as
// what it registered allows, reads a command it could not register as a
// failed one, ends on command, and leaves no block, atom, window or open
// device behind.
#include "harness.h"

#include <algorithm>

namespace {

using namespace hardening;

constexpr uint64_t kStartUpMs = 3'500;
// A coarser clock than the default, for runs of minutes that take little real time.
constexpr uint32_t kQuantumMs = 8;

struct Sample {
    const char* file;
    const std::vector<uint32_t>* disc;
    uint64_t quitMs;
    std::vector<std::string> unused; // commands the run never dispatches
};

void PrintTo(const Sample& sample, std::ostream* out) {
    *out << sample.file;
}

struct Outcome {
    int exitCode = -1;
    uint64_t endedAt = 0;
    std::vector<std::string> commands; // registered when the program ended
    size_t blocksLeft = 0;             // after the registry is freed
    size_t openDevices = 0;
    size_t atoms = 0;
    size_t windows = 0;
    std::vector<cddrive::LogEntry> requests;
    size_t allocations = 0; // during start-up, counted when traced
    // At the quit command: what the player held.
    bool deviceOpen = false, scriptLeft = false, looping = false;
};

size_t Allocations(const std::vector<std::string>& trace) {
    return std::count(trace.begin(), trace.end(), "GlobalAlloc") +
           std::count(trace.begin(), trace.end(), "GlobalReAlloc");
}

Outcome RunExample(const Sample& example, unsigned failing, bool trace = false) {
    FreshStart();
    sim::SetQuantum(kQuantumMs);
    sim::InsertDisc(*example.disc);
    if (trace) {
        sim::TraceCalls(true);
        sim::At(kStartUpMs, [] { sim::TraceCalls(false); });
    }
    sim::FailGlobalAllocation(failing);
    Outcome o;
    sim::At(example.quitMs - 1, [&o] {
        o.deviceOpen = Player.deviceOpen;
        o.scriptLeft = Player.currentPlayer != nullptr;
        o.looping = Player.looping;
    });
    QuitAt(example.quitMs);
    o.exitCode = RunPelavo(Example(example.file));
    o.endedAt = sim::Elapsed();
    o.commands = Contents(AppRegistry).commands;
    o.openDevices = sim::MciOpenDevices();
    o.atoms = sim::LiveAtoms();
    o.windows = sim::LiveWindows();
    o.requests = sim::MciLog();
    o.allocations = Allocations(sim::CallTrace());
    o.blocksLeft = EndProgram();
    return o;
}

size_t Plays(const std::vector<cddrive::LogEntry>& requests) {
    return std::count_if(requests.begin(), requests.end(),
                         [](const cddrive::LogEntry& e) { return e.message == MCI_PLAY; });
}

bool SameRequests(const std::vector<cddrive::LogEntry>& a,
                  const std::vector<cddrive::LogEntry>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.ms == y.ms && x.message == y.message && x.flags == y.flags &&
                      x.from == y.from && x.to == y.to && x.item == y.item && x.result == y.result;
           });
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> Missing(const std::vector<std::string>& commands) {
    std::vector<std::string> missing;
    for (const std::string& c : AllCommands())
        if (!Has(commands, c)) missing.push_back(c);
    return missing;
}

class StartUpMemory : public testing::TestWithParam<Sample> {};

TEST_P(StartUpMemory, EachAllocationFailingInTurn) {
    const Sample& example = GetParam();
    const Outcome control = RunExample(example, 0, true);
    ASSERT_EQ(control.commands, AllCommands());
    ASSERT_EQ(control.blocksLeft, 0u);
    ASSERT_GT(control.requests.size(), 10u) << example.file << " played";
    ASSERT_TRUE(control.deviceOpen);
    const size_t allocations = control.allocations;
    ASSERT_GE(allocations, 2u + 11u);

    std::vector<std::string> everMissing;
    for (unsigned n = 1; n <= allocations + 1; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations << " fails");
        const Outcome o = RunExample(example, n);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_GE(o.endedAt, example.quitMs);
        EXPECT_LT(o.endedAt, example.quitMs + 25 * kQuantumMs) << "ended on the quit command";
        EXPECT_EQ(o.blocksLeft, 0u) << "a block that the registry does not hold";
        EXPECT_EQ(o.atoms, 0u);
        EXPECT_EQ(o.windows, 0u);

        const std::vector<std::string> missing = Missing(o.commands);
        everMissing.insert(everMissing.end(), missing.begin(), missing.end());
        if (n > allocations) {
            EXPECT_TRUE(missing.empty()) << "a failure after start-up drops nothing";
        } else {
            // One failure drops one thing: the registry or the device whole, or one command.
            EXPECT_TRUE(missing.size() == 1 || o.commands.empty()) << missing.size() << " missing";
        }
        if (!Has(missing, "cd audio/close")) {
            EXPECT_EQ(o.openDevices, 0u) << "the device was left open";
        }
        if (o.commands.empty()) {
            EXPECT_TRUE(o.requests.empty()) << "no device, yet requests reached the drive";
        }
        // A command that was never registered reads as a failed one.
        if (o.commands.empty() || Has(missing, "cd audio/open")) {
            EXPECT_FALSE(o.deviceOpen) << "an open that never ran counted as opened";
        }
        if (missing == std::vector<std::string>{"cd audio/ispaused"} && example.disc == &kSeaDisc) {
            // The wait ends at once, and the loop's play comes: its stretch
            // lies beyond this disc's last track, so the drive refuses it as
            // out of range and the loop ends there.
            EXPECT_FALSE(o.scriptLeft) << "the wait took an ispaused that never ran for playing";
            EXPECT_FALSE(o.looping);
            EXPECT_EQ(Plays(o.requests), 2u) << "the first stretch, then the loop's once";
        }
        bool unused = !missing.empty() && std::all_of(missing.begin(), missing.end(), [&](auto& c) {
            return Has(example.unused, c);
        });
        if (unused || missing.empty()) {
            EXPECT_TRUE(SameRequests(o.requests, control.requests)) << "the drive heard otherwise";
        }
    }
    for (const std::string& c : AllCommands()) {
        EXPECT_TRUE(Has(everMissing, c)) << c << ": no failing allocation dropped it";
    }
}

// voyage.link plays, pauses, resumes and waits; sea.link waits after a play and
// ends in a loop that outlives it.
INSTANTIATE_TEST_SUITE_P(
    Examples, StartUpMemory,
    testing::Values(
        Sample{"voyage.link", &kVoyageDisc, 120'000, {"cd audio/gettmsf", "cd audio/eject"}},
        Sample{"sea.link",
               &kSeaDisc,
               30'000,
               {"cd audio/gettmsf", "cd audio/eject", "cd audio/playtrack", "cd audio/playpause"}}),
    [](const testing::TestParamInfo<Sample>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

} // namespace
