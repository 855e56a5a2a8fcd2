// The whole-program harness of the hardening tests.
#include "harness.h"

#include <cstdlib>

namespace hardening {

// Ends the script while the registry still exists, then clears the global handle so that nothing
// reaches the freed registry through it. The blocks are counted before the Reset, so the result is
// what the program itself left; 0 means it freed them all.
size_t EndProgram() {
    EndScript(Player.currentPlayer);
    FreeRegistry(AppRegistry);
    AppRegistry = nullptr;
    size_t left = sim::LiveGlobalBlocks();
    sim::Reset();
    return left;
}

namespace {

// Visits every block of a registry: the registry, its device list, and each
// device's entry, command list and command entries, with their names.
template <typename Visit> void EachBlock(BlockHandle registry, Visit visit) {
    auto* record = static_cast<CommandRegistry*>(LockBlock(registry));
    // A registry that cannot be locked is visited as empty, so Contents reports no blocks for it.
    if (!record) return;
    auto* devices = static_cast<BlockHandle*>(LockBlock(record->devices));
    for (int32_t d = 0; d < record->deviceCount; ++d) {
        auto* device = static_cast<DeviceEntry*>(LockBlock(devices[d]));
        char* deviceName = device->name;
        BlockHandle list = device->commands;
        // The list stays locked while its entries are visited because the handles are read from
        // it. Children are visited before their parents, and each block is unlocked before its own
        // visit.
        auto* commands = static_cast<BlockHandle*>(LockBlock(list));
        for (int32_t c = 0; c < device->commandCount; ++c) {
            auto* command = static_cast<CommandEntry*>(LockBlock(commands[c]));
            char* commandName = command->name;
            UnlockBlock(commands[c]);
            visit(commands[c], commandName, std::string(deviceName) + "/" + commandName);
        }
        UnlockBlock(list);
        visit(list, nullptr, "");
        UnlockBlock(devices[d]);
        visit(devices[d], deviceName, "");
    }
    UnlockBlock(record->devices);
    visit(record->devices, nullptr, "");
    UnlockBlock(registry);
    visit(registry, nullptr, "");
}

} // namespace

RegistryContents Contents(BlockHandle registry) {
    RegistryContents contents;
    // Only command entries come with a non-empty path, so the other blocks are just counted. One
    // device with two commands gives 6 blocks: registry, device list, device entry, command list
    // and two commands.
    EachBlock(registry, [&](BlockHandle, char*, const std::string& command) {
        ++contents.blocks;
        if (!command.empty()) contents.commands.push_back(command);
    });
    return contents;
}

std::vector<std::string> AllCommands() {
    // Written in the device/command form that EachBlock builds, so the list can be compared with
    // Contents.
    return {"cd audio/open",  "cd audio/pause",         "cd audio/playpause", "cd audio/play",
            "cd audio/stop",  "cd audio/gettmsf",       "cd audio/close",     "cd audio/playtrack",
            "cd audio/eject", "cd audio/getdisclength", "cd audio/ispaused"};
}

} // namespace hardening
