// The command registry: dispatch by exact name, lock discipline, moving blocks
// and allocation failures.
#include "registry/registry.h"
#include "cdaudio/request.h"
#include "simwin/sim.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::vector<int> calls;

int32_t First(RequestBlock*) {
    calls.push_back(1);
    return 1;
}
int32_t Second(RequestBlock*) {
    calls.push_back(2);
    return 2;
}
int32_t Negative(RequestBlock*) {
    calls.push_back(-7);
    return -7;
}

// Every block the registry owns, found by walking it.
std::vector<BlockHandle> AllBlocks(BlockHandle registry) {
    std::vector<BlockHandle> blocks{registry};
    auto* r = static_cast<CommandRegistry*>(LockBlock(registry));
    blocks.push_back(r->devices);
    auto* devices = static_cast<BlockHandle*>(LockBlock(r->devices));
    for (int32_t d = 0; d < r->deviceCount; ++d) {
        blocks.push_back(devices[d]);
        auto* device = static_cast<DeviceEntry*>(LockBlock(devices[d]));
        blocks.push_back(device->commands);
        auto* commands = static_cast<BlockHandle*>(LockBlock(device->commands));
        for (int32_t c = 0; c < device->commandCount; ++c)
            blocks.push_back(commands[c]);
        UnlockBlock(device->commands);
        UnlockBlock(devices[d]);
    }
    UnlockBlock(r->devices);
    UnlockBlock(registry);
    return blocks;
}

void ExpectAllUnlocked(BlockHandle registry) {
    for (BlockHandle block : AllBlocks(registry)) {
        EXPECT_EQ(BlockLockCount(block), 0u);
        EXPECT_EQ(sim::GlobalLocks(block), 0u);
    }
}

int32_t DeviceCount(BlockHandle registry) {
    auto* r = static_cast<CommandRegistry*>(LockBlock(registry));
    int32_t count = r->deviceCount;
    UnlockBlock(registry);
    return count;
}

int32_t CommandCount(BlockHandle device) {
    auto* d = static_cast<DeviceEntry*>(LockBlock(device));
    int32_t count = d->commandCount;
    UnlockBlock(device);
    return count;
}

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::Reset();
        calls.clear();
        registry = NewRegistry();
        ASSERT_NE(registry, nullptr);
    }
    // Freed before the next reset drops its blocks: a name copy that is still
    // lost then is one that the registry let go of.
    void TearDown() override { FreeRegistry(registry); }
    void Add(const char* device, const char* command, CommandHandler handler) {
        CommandDef def{command, handler};
        AddCommand(device, &def, registry);
    }
    int32_t Run(const char* device, const char* command) {
        RequestBlock request{};
        return Dispatch(device, command, &request, registry);
    }
    BlockHandle registry = nullptr;
};

TEST_F(Registry, NewRegistryDispatchesThroughItsOwnField) {
    auto* r = static_cast<CommandRegistry*>(LockBlock(registry));
    EXPECT_EQ(r->deviceCount, 0);
    EXPECT_EQ(r->dispatch, &Dispatch);
    UnlockBlock(registry);
    EXPECT_EQ(Run("cd audio", "play"), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Registry, NamesMatchExactlyAndCaseSensitively) {
    AddDevice("cd audio", registry);
    Add("cd audio", "play", First);
    Add("cd audio", "stop", Second);
    struct Case {
        const char* device;
        const char* command;
        int32_t status;
    } cases[] = {
        {"cd audio", "play", 1},  {"cd audio", "stop", 2},  {"cd audio", "Play", 0},
        {"cd audio", "play ", 0}, {"cd audio", " play", 0}, {"cd audio", "pla", 0},
        {"cd audio", "", 0},      {"CD audio", "play", 0},  {"cd audio ", "play", 0},
        {"cd", "play", 0},        {"", "play", 0},          {"cd audio", "playx", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.device + "' '" + c.command + "'");
        calls.clear();
        EXPECT_EQ(Run(c.device, c.command), c.status);
        EXPECT_EQ(calls.size(), c.status ? 1u : 0u);
    }
    ExpectAllUnlocked(registry);
}

TEST_F(Registry, FirstOfRepeatedNamesWins) {
    AddDevice("cd audio", registry);
    AddDevice("cd audio", registry);
    Add("cd audio", "play", First);
    Add("cd audio", "play", Second);
    EXPECT_EQ(Run("cd audio", "play"), 1);
    BlockHandle first = FindDevice("cd audio", registry);
    EXPECT_EQ(CommandCount(first), 2); // both commands went to the first device
    EXPECT_EQ(DeviceCount(registry), 2);
    ExpectAllUnlocked(registry);
}

TEST_F(Registry, CommandForUnknownDeviceIsDropped) {
    Add("cd audio", "play", First);
    EXPECT_EQ(DeviceCount(registry), 0);
    EXPECT_EQ(Run("cd audio", "play"), 0);
}

TEST_F(Registry, HandlerStatusPassesThroughUnchanged) {
    AddDevice("cd audio", registry);
    Add("cd audio", "fail", Negative);
    EXPECT_EQ(Run("cd audio", "fail"), -7);
}

TEST_F(Registry, HandlerRunsWithNothingLockedAndMayDispatch) {
    static BlockHandle seen;
    seen = registry;
    AddDevice("cd audio", registry);
    Add("cd audio", "inner", First);
    Add("cd audio", "outer", [](RequestBlock* request) -> int32_t {
        for (BlockHandle block : AllBlocks(seen))
            EXPECT_EQ(BlockLockCount(block), 0u);
        return Dispatch("cd audio", "inner", request, seen) + 10;
    });
    EXPECT_EQ(Run("cd audio", "outer"), 11);
    EXPECT_EQ(calls, std::vector<int>{1});
}

BlockHandle CommandList(BlockHandle device) {
    auto* d = static_cast<DeviceEntry*>(LockBlock(device));
    BlockHandle commands = d->commands;
    UnlockBlock(device);
    return commands;
}

TEST_F(Registry, ListsMoveWhenTheyGrowAndKeepTheirEntries) {
    AddDevice("cd audio", registry);
    BlockHandle device = FindDevice("cd audio", registry);
    Add("cd audio", "open", First);
    auto* before = static_cast<uint8_t*>(LockBlock(CommandList(device)));
    UnlockBlock(CommandList(device));

    const char* names[] = {"pause", "playpause", "play",  "stop",          "gettmsf",
                           "close", "playtrack", "eject", "getdisclength", "ispaused"};
    for (const char* name : names)
        Add("cd audio", name, Second);
    auto* after = static_cast<uint8_t*>(LockBlock(CommandList(device)));
    UnlockBlock(CommandList(device));

    // The old payload was left behind and poisoned, so a stale address shows.
    EXPECT_NE(before, after);
    EXPECT_EQ(before[0], sim::kPoison);
    EXPECT_EQ(Run("cd audio", "open"), 1);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run("cd audio", name), 2);
    }
    EXPECT_EQ(CommandCount(device), 11);
    ExpectAllUnlocked(registry);
}

TEST(Blocks, LockCountsNestAndNeverGoBelowZero) {
    sim::Reset();
    BlockHandle block = NewBlock(8);
    EXPECT_EQ(BlockLockCount(block), 0u);
    UnlockBlock(block);
    EXPECT_EQ(BlockLockCount(block), 0u);
    void* first = LockBlock(block);
    void* second = LockBlock(block);
    EXPECT_EQ(first, second);
    EXPECT_EQ(BlockLockCount(block), 2u);
    EXPECT_EQ(ResizeBlock(block, 64), nullptr); // pinned: it may not move
    UnlockBlock(block);
    UnlockBlock(block);
    UnlockBlock(block);
    EXPECT_EQ(BlockLockCount(block), 0u);
    EXPECT_EQ(sim::GlobalLocks(block), 0u);
}

TEST(Blocks, ResizeKeepsHeaderAndLeadingPayload) {
    sim::Reset();
    BlockHandle block = NewBlock(4);
    *static_cast<uint32_t*>(LockBlock(block)) = 0xA1B2C3D4;
    UnlockBlock(block);
    BlockHandle grown = ResizeBlock(block, 400);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(BlockLockCount(grown), 0u);
    EXPECT_EQ(*static_cast<uint32_t*>(LockBlock(grown)), 0xA1B2C3D4u);
    UnlockBlock(grown);
}

// Memory on the C heap that nothing points to any more, such as a name copy
// whose entry was dropped; only a leak-checking build can tell (elsewhere the
// whole program's leak check at exit, under valgrind, does).
bool NameCopyLost() {
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// An addition makes its allocations in a fixed order. With the n-th of them
// failing it is refused whole: nothing is added, and no block or name copy of
// its own is left behind; with none failing it adds its entry and its blocks.
// What was there stays, unlocked, and still dispatches.
TEST_F(Registry, AnAdditionWithAnAllocationFailingIsRefusedWhole) {
    AddDevice("cd audio", registry);
    Add("cd audio", "play", First);
    BlockHandle device = FindDevice("cd audio", registry);
    struct Case {
        const char* addition;
        unsigned allocations; // entry block, then (a device's) command list, then the list slot
        size_t blocks;        // that the addition owns once made
        std::function<void()> add;
        std::function<int32_t()> count;
    } cases[] = {
        {"a command", 2, 1, [&] { Add("cd audio", "stop", Second); },
         [&] { return CommandCount(device); }},
        {"a device", 3, 2, [&] { AddDevice("other", registry); },
         [&] { return DeviceCount(registry); }},
    };
    for (const Case& c : cases) {
        for (unsigned n = 1; n <= c.allocations + 1; ++n) {
            SCOPED_TRACE(testing::Message() << c.addition << ", allocation " << n << " failing");
            const bool refused = n <= c.allocations;
            const int32_t countBefore = c.count();
            const size_t blocksBefore = sim::LiveGlobalBlocks();
            sim::FailGlobalAllocation(n);
            c.add();
            sim::FailGlobalAllocation(0);
            EXPECT_EQ(c.count(), countBefore + (refused ? 0 : 1));
            EXPECT_EQ(sim::LiveGlobalBlocks(), blocksBefore + (refused ? 0 : c.blocks));
            EXPECT_FALSE(NameCopyLost());
            EXPECT_EQ(Run("cd audio", "play"), 1);
            ExpectAllUnlocked(registry); // walks every slot: none points at nothing
        }
    }
}

TEST(NewRegistry, WithAnAllocationFailingLeavesNothingAndIsFreedWhole) {
    sim::Reset();
    for (unsigned n = 1; n <= 3; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " failing");
        sim::FailGlobalAllocation(n);
        BlockHandle registry = NewRegistry();
        sim::FailGlobalAllocation(0);
        EXPECT_EQ(registry != nullptr, n == 3); // the registry, then its device list
        EXPECT_EQ(sim::LiveGlobalBlocks(), registry ? 2u : 0u);
        FreeRegistry(registry);
        EXPECT_EQ(sim::LiveGlobalBlocks(), 0u) << "freed whole";
    }
    BlockHandle registry = NewRegistry();
    for (const char* device : {"cd audio", "other"}) {
        AddDevice(device, registry);
        for (const char* command : {"play", "stop"}) {
            CommandDef def{command, First};
            AddCommand(device, &def, registry);
        }
    }
    ASSERT_EQ(sim::LiveGlobalBlocks(), 2u + 2 * (2 + 2));
    FreeRegistry(registry);
    EXPECT_EQ(sim::LiveGlobalBlocks(), 0u);
    EXPECT_FALSE(NameCopyLost());
}

} // namespace
