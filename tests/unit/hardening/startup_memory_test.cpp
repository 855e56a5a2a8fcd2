// Start-up with each of its global-memory allocations failing in turn, the
// whole program running voyage.link on its disc: the program never crashes or
// hangs, registers all it could but the one entry that failed, plays as far as
// what it registered allows, ends on command, and leaves no block, atom,
// window or open device behind.
#include "harness.h"

#include <algorithm>

namespace {

using namespace hardening;

constexpr uint64_t kQuitMs = 120'000; // voyage.link has played to its end by then
constexpr uint64_t kStartUpMs = 3'500;
// A coarser clock than the default, for a run of two minutes that takes little real time.
constexpr uint32_t kQuantumMs = 8;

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
};

size_t Allocations(const std::vector<std::string>& trace) {
    return std::count(trace.begin(), trace.end(), "GlobalAlloc") +
           std::count(trace.begin(), trace.end(), "GlobalReAlloc");
}

Outcome RunVoyage(unsigned failing, bool trace = false) {
    ResetProgram();
    sim::SetQuantum(kQuantumMs);
    sim::InsertDisc(kVoyageDisc);
    if (trace) {
        sim::TraceCalls(true);
        sim::At(kStartUpMs, [] { sim::TraceCalls(false); });
    }
    sim::FailGlobalAllocation(failing);
    QuitAt(kQuitMs);
    Outcome o;
    o.exitCode = RunPelavo(Example("voyage.link"));
    o.endedAt = sim::Elapsed();
    o.commands = Contents(AppRegistry).commands;
    o.openDevices = sim::MciOpenDevices();
    o.atoms = sim::LiveAtoms();
    o.windows = sim::LiveWindows();
    o.requests = sim::MciLog();
    o.allocations = Allocations(sim::CallTrace());
    EndScript(Player.currentPlayer);
    ReleaseRegistry(AppRegistry);
    AppRegistry = nullptr;
    o.blocksLeft = sim::LiveGlobalBlocks();
    sim::Reset();
    return o;
}

bool SameRequests(const std::vector<cddrive::LogEntry>& a,
                  const std::vector<cddrive::LogEntry>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.ms == y.ms && x.message == y.message && x.flags == y.flags &&
                      x.from == y.from && x.to == y.to && x.item == y.item && x.result == y.result;
           });
}

std::vector<std::string> Missing(const std::vector<std::string>& commands) {
    std::vector<std::string> missing;
    for (const std::string& c : AllCommands())
        if (std::find(commands.begin(), commands.end(), c) == commands.end()) missing.push_back(c);
    return missing;
}

TEST(StartUpMemory, EachAllocationFailingInTurn) {
    const Outcome control = RunVoyage(0, true);
    ASSERT_EQ(control.commands, AllCommands());
    ASSERT_EQ(control.blocksLeft, 0u);
    ASSERT_GT(control.requests.size(), 20u) << "voyage.link played";
    const size_t allocations = control.allocations;
    ASSERT_GE(allocations, 2u + 11u);

    std::vector<std::string> everMissing;
    for (unsigned n = 1; n <= allocations + 1; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations << " fails");
        const Outcome o = RunVoyage(n);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_GE(o.endedAt, kQuitMs);
        EXPECT_LT(o.endedAt, kQuitMs + 25 * kQuantumMs) << "ended on the quit command";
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
        const bool closes =
            std::find(missing.begin(), missing.end(), "cd audio/close") == missing.end();
        if (closes) {
            EXPECT_EQ(o.openDevices, 0u) << "the device was left open";
        }
        if (o.commands.empty()) {
            EXPECT_TRUE(o.requests.empty()) << "no device, yet requests reached the drive";
        }
        // voyage.link uses neither: without them it plays exactly as before.
        bool unused = !missing.empty() && std::all_of(missing.begin(), missing.end(), [](auto& c) {
            return c == "cd audio/gettmsf" || c == "cd audio/eject";
        });
        if (unused || missing.empty()) {
            EXPECT_TRUE(SameRequests(o.requests, control.requests)) << "the drive heard otherwise";
        }
    }
    for (const std::string& c : AllCommands()) {
        EXPECT_NE(std::find(everMissing.begin(), everMissing.end(), c), everMissing.end())
            << c << ": no failing allocation dropped it";
    }
}

} // namespace
