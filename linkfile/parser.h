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

// Rewinds the stream and parses it. A new script (the caller's to release) with
// code 0; or null with code 6 (no command section, unreadable, out of memory)
// or 8 (syntax error, with opcode and detail), nothing left allocated. The
// stream stays the caller's, wherever the parse stopped.
LinkScript* ParseLinkFile(ByteStream* stream, LoadStatus* status,
                          RecordAllocator allocate = AllocateRecord);
// The numbers of play and loop into record: 0 when acceptable, else nonzero
// after writing the syntax error into status.
int16_t ReadPlayArgs(ByteStream* stream, ScriptCommand* record, LoadStatus* status);
// Frees every record of the script and then the script; null is allowed.
void ReleaseScript(LinkScript* script);
