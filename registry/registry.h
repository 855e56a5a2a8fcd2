// The command registry: named devices, each with named commands, every record
// in a lockable block. Callers run a command by device name and command name.
#pragma once

#include <cstdint>

#include "registry/block.h"

struct RequestBlock;

typedef int32_t (*CommandHandler)(RequestBlock* request);
typedef int32_t (*DispatchOperation)(const char* device, const char* command, RequestBlock* request,
                                     BlockHandle registry);

struct CommandRegistry {
    int32_t deviceCount;
    BlockHandle devices; // deviceCount slots of DeviceEntry blocks
    DispatchOperation dispatch;
};

struct DeviceEntry {
    char* name;
    int32_t commandCount;
    BlockHandle commands; // commandCount slots of CommandEntry blocks
};

struct CommandEntry {
    char* name;
    CommandHandler handler;
};

struct CommandDef {
    const char* name;
    CommandHandler handler;
};

// The one registry through which every command is dispatched; set at start-up.
extern BlockHandle AppRegistry;

char* CopyName(const char* name);
BlockHandle NewRegistry();
// Frees a registry whole: its blocks and its name copies (a null registry is
// left alone). The program keeps its registry until it ends; tools and tests
// that make many in one process free each.
void FreeRegistry(BlockHandle registry);
void AddDevice(const char* device, BlockHandle registry);
void AddCommand(const char* device, const CommandDef* def, BlockHandle registry);
BlockHandle FindDevice(const char* device, BlockHandle registry);
BlockHandle FindCommand(BlockHandle device, const char* command);
int32_t Dispatch(const char* device, const char* command, RequestBlock* request,
                 BlockHandle registry);
