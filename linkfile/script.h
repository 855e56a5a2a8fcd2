// The parsed link file: the script with its command records, the outcome of a
// load, and the one table of command words.
#pragma once

#include <cstdint>

// Which numbers a command reads after its word.
enum class CommandNumbers : int32_t {
    None,   // none; the rest of the line is ignored
    Play,   // two optional groups of four: start and end track, minute, second, frame
    Loop,   // as Play, and a start track needs an end track
    Delay,  // one, required: ticks
    Tracks, // first track, required; last track, optional
};

// What a command record does; 0 is a word that is no command, passed over.
enum Opcode : int32_t {
    OpUnknown = 0,
    OpPlay = 1,
    OpPlayPause = 2,
    OpEject = 3,
    OpStop = 4,
    OpPause = 5,
    OpPlayTrack = 6,
    OpLoop = 7,
    OpDelay = 8,
    OpWait = 9,
};

struct CommandWord {
    const char* word; // lowercase, as folded words are compared
    int32_t opcode;
    CommandNumbers numbers;
};

// The command words of the language with their opcodes (1 to 9; 0 is a word
// that is no command), in opcode order. Nothing else spells them.
// clang-format off
inline constexpr CommandWord kCommandWords[] = {
    {"play",      OpPlay, CommandNumbers::Play},
    {"playpause", OpPlayPause, CommandNumbers::None},
    {"eject",     OpEject, CommandNumbers::None},
    {"stop",      OpStop, CommandNumbers::None},
    {"pause",     OpPause, CommandNumbers::None},
    {"playtrack", OpPlayTrack, CommandNumbers::Tracks},
    {"loop",      OpLoop, CommandNumbers::Loop},
    {"delay",     OpDelay, CommandNumbers::Delay},
    {"wait",      OpWait, CommandNumbers::None},
};
// clang-format on
inline constexpr int32_t kCommandWordCount = sizeof kCommandWords / sizeof kCommandWords[0];

// The table's entry for a folded word, or null when it is no command word.
const CommandWord* FindCommandWord(const char* word);
// The command word of an opcode, or null for an opcode outside 1 to 9.
const char* CommandWordOf(int32_t opcode);

// One command line. numbers[0..7] are the line's numbers 1 to 8: play and loop
// use them as start and end track, minute, second, frame; playtrack uses
// numbers[0] and numbers[4] as first and last track; delay numbers[0] as ticks.
struct ScriptCommand {
    ScriptCommand* next; // null for the last
    int32_t opcode;
    int32_t numbers[8];
};

// The parsed file. It owns its records; ReleaseScript frees the whole of it.
struct LinkScript {
    uint32_t ident;     // the disc's length in CD frames; 0 when not given
    char discName[256]; // zero-terminated; empty when not given
    int32_t count;      // records in the list, unknown words included
    ScriptCommand* firstCommand;
};

// The largest file read as a link file. Real ones are a few kilobytes; a
// script of this size still loads in about a second.
constexpr uint32_t kMaxLinkFileBytes = uint32_t{16} << 20;

enum LoadCode : int32_t {
    LoadLoaded = 0,
    LoadNoCommands = 6, // no "[commands]" head, the file unreadable, or out of memory
    LoadTooLarge = 7,   // larger than kMaxLinkFileBytes: refused unread
    LoadSyntaxError = 8,
    LoadWrongDisc = 9,
};

// What a load reports. The parser writes code always, opcode for each command
// whose numbers it reads, detail with a syntax error only, and never discName.
struct LoadStatus {
    int32_t code;
    char discName[256];
    int32_t opcode; // the last command whose numbers were being read
    int32_t detail; // with code 8: which number (1 to 8) was missing or wrong
};
