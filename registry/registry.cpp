// The command registry. Every record sits in a lockable block and is locked
// only while it is read or written, so no block is locked while a handler runs.
#include "registry/registry.h"

#include <cstdlib>
#include <cstring>

BlockHandle AppRegistry;

namespace {

// Grows a list of handles by one slot and stores item in it. On failure the
// list and its count are left as they were.
bool AppendSlot(BlockHandle* list, int32_t* count, BlockHandle item) {
    DWORD slots = static_cast<DWORD>(*count) + 1;
    BlockHandle grown = ResizeBlock(*list, slots * sizeof(BlockHandle));
    if (!grown) return false;
    *list = grown;
    auto* entries = static_cast<BlockHandle*>(LockBlock(*list));
    entries[*count] = item;
    UnlockBlock(*list);
    ++*count;
    return true;
}

// The first entry of a list whose name equals name, or null. Each entry record
// starts with its name pointer (DeviceEntry and CommandEntry alike).
template <typename Entry>
BlockHandle FindByName(BlockHandle list, int32_t count, const char* name) {
    auto* entries = static_cast<BlockHandle*>(LockBlock(list));
    BlockHandle found = nullptr;
    for (int32_t i = 0; i < count && !found; ++i) {
        auto* entry = static_cast<Entry*>(LockBlock(entries[i]));
        if (std::strcmp(entry->name, name) == 0) found = entries[i];
        UnlockBlock(entries[i]);
    }
    UnlockBlock(list);
    return found;
}

// A new block holding a record whose name is a private copy, returned locked
// with the record in *record; null when memory ran out.
template <typename Entry> BlockHandle NewLockedNamedEntry(const char* name, Entry** record) {
    BlockHandle block = NewBlock(sizeof(Entry));
    char* copy = block ? CopyName(name) : nullptr;
    if (!copy) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    *record = static_cast<Entry*>(LockBlock(block));
    (*record)->name = copy;
    return block;
}

} // namespace

char* CopyName(const char* name) {
    size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, name, size);
    return copy;
}

BlockHandle NewRegistry() {
    BlockHandle registry = NewBlock(sizeof(CommandRegistry));
    BlockHandle devices = registry ? NewBlock(0) : nullptr;
    if (!devices) {
        if (registry) GlobalFree(registry);
        return nullptr;
    }
    auto* record = static_cast<CommandRegistry*>(LockBlock(registry));
    record->deviceCount = 0;
    record->devices = devices;
    record->dispatch = Dispatch;
    UnlockBlock(registry);
    return registry;
}

namespace {

// Frees an entry's block and its name copy (its record starts with the name).
void FreeEntry(BlockHandle block) {
    auto* name = static_cast<char**>(LockBlock(block));
    std::free(*name);
    UnlockBlock(block);
    GlobalFree(block);
}

// Frees a list of entries and the list block itself.
void FreeList(BlockHandle list, int32_t count, void (*freeEntry)(BlockHandle)) {
    auto* entries = static_cast<BlockHandle*>(LockBlock(list));
    for (int32_t i = 0; i < count; ++i)
        freeEntry(entries[i]);
    UnlockBlock(list);
    GlobalFree(list);
}

void FreeDevice(BlockHandle block) {
    auto* record = static_cast<DeviceEntry*>(LockBlock(block));
    FreeList(record->commands, record->commandCount, FreeEntry);
    UnlockBlock(block);
    FreeEntry(block);
}

// Lets go of an entry that could not be added: it was never registered, so
// its name copy (and a device's command list) is no one's.
void DropEntry(BlockHandle block, BlockHandle list) {
    FreeEntry(block);
    if (list) GlobalFree(list);
}

} // namespace

void FreeRegistry(BlockHandle registry) {
    auto* record = static_cast<CommandRegistry*>(LockBlock(registry));
    if (!record) return;
    FreeList(record->devices, record->deviceCount, FreeDevice);
    UnlockBlock(registry);
    GlobalFree(registry);
}

void AddDevice(const char* device, BlockHandle registry) {
    DeviceEntry* entry = nullptr;
    BlockHandle block = NewLockedNamedEntry(device, &entry);
    if (!block) return;
    entry->commandCount = 0;
    BlockHandle commands = NewBlock(0);
    entry->commands = commands;
    UnlockBlock(block);

    bool added = false;
    if (commands) {
        auto* record = static_cast<CommandRegistry*>(LockBlock(registry));
        added = AppendSlot(&record->devices, &record->deviceCount, block);
        UnlockBlock(registry);
    }
    if (!added) DropEntry(block, commands);
}

void AddCommand(const char* device, const CommandDef* def, BlockHandle registry) {
    BlockHandle owner = FindDevice(device, registry);
    if (!owner) return;

    CommandEntry* entry = nullptr;
    BlockHandle block = NewLockedNamedEntry(def->name, &entry);
    if (!block) return;
    entry->handler = def->handler;
    UnlockBlock(block);

    auto* record = static_cast<DeviceEntry*>(LockBlock(owner));
    bool added = AppendSlot(&record->commands, &record->commandCount, block);
    UnlockBlock(owner);
    if (!added) DropEntry(block, nullptr);
}

BlockHandle FindDevice(const char* device, BlockHandle registry) {
    auto* record = static_cast<CommandRegistry*>(LockBlock(registry));
    if (!record) return nullptr;
    BlockHandle found = FindByName<DeviceEntry>(record->devices, record->deviceCount, device);
    UnlockBlock(registry);
    return found;
}

BlockHandle FindCommand(BlockHandle device, const char* command) {
    auto* record = static_cast<DeviceEntry*>(LockBlock(device));
    if (!record) return nullptr;
    BlockHandle found = FindByName<CommandEntry>(record->commands, record->commandCount, command);
    UnlockBlock(device);
    return found;
}

int32_t Dispatch(const char* device, const char* command, RequestBlock* request,
                 BlockHandle registry) {
    BlockHandle owner = FindDevice(device, registry);
    BlockHandle entry = owner ? FindCommand(owner, command) : nullptr;
    if (!entry) return 0;
    auto* record = static_cast<CommandEntry*>(LockBlock(entry));
    CommandHandler handler = record->handler;
    UnlockBlock(entry);
    return handler(request);
}
