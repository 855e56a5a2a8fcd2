// A byte stream over bytes in memory, for tests, fuzzing and tools. It moves
// like a file: a move before the start is refused and leaves the position, a
// move past the end is allowed and later reads there deliver nothing.
#pragma once

#include <cstdint>

#include "linkfile/bytestream.h"

class MemoryStream : public ByteStream {
  public:
    // The bytes are not copied: the caller keeps them alive as long as the stream.
    MemoryStream(const void* bytes, uint32_t size);

    int16_t Read(int32_t count, void* buffer) override;
    int16_t Open() override;  // 0: the bytes are always there
    int16_t Close() override; // 0: nothing to let go
    int16_t Skip(int32_t offset) override;
    int16_t Rewind() override;

    uint32_t Position() const { return position; }

  private:
    const unsigned char* bytes;
    uint32_t size;
    uint32_t position;
};
