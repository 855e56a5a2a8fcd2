// The link file parser: from a byte stream to a script, or to a status that
// says why there is none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "linkfile/bytestream.h"
#include "linkfile/script.h"

// Where the parser gets its zeroed records from; null means out of memory.
// Records are freed with the C heap's free, so an allocator hands out C heap
// memory. Tests pass one that fails on purpose.
typedef void* (*RecordAllocator)(size_t bytes);
void* AllocateRecord(size_t bytes);

// What the parser has just read, for a tool that points at the text
// (linkcheck); the program itself passes no watch. When an event comes the
// stream stands right after what it names, and a command's numbers are read
// back to back: a number's reading begins where the event before it left.
enum ParseEvent : int32_t {
    ParsedIdentStart, // the ident's digits begin here (none when the line has none)
    ParsedNameStart,  // the disc name begins here
    ParsedWord,       // a command line's word and its separator; its record is made
    ParsedNumber,     // number `index` (0 to 7) of that record; found is 1 with digits
};
struct ParseWatch {
    void (*event)(void* context, ParseEvent event, int32_t index, int32_t found);
    void* context;
};

// Rewinds the stream and parses it. A new script (the caller's to release) with
// code 0; or null with code 6 (no command section, unreadable, out of memory)
// or 8 (syntax error, with opcode and detail), nothing left allocated. The
// stream stays the caller's, wherever the parse stopped.
LinkScript* ParseLinkFile(ByteStream* stream, LoadStatus* status,
                          RecordAllocator allocate = AllocateRecord,
                          const ParseWatch* watch = nullptr);
// The numbers of play and loop into record: 0 when acceptable, else nonzero
// after writing the syntax error into status.
int16_t ReadPlayArgs(ByteStream* stream, ScriptCommand* record, LoadStatus* status);
// Frees every record of the script and then the script; null is allowed.
void ReleaseScript(LinkScript* script);
