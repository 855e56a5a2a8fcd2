// Byte streams: the source the scanner reads a link file from, one byte at a
// time, with the power to put back the byte just read and to return to the start.
#pragma once

#include <cstdint>

// A stream that never delivers a byte: every operation does nothing and gives 1.
// Statuses are 0 for success, anything else for failure.
class ByteStream {
  public:
    virtual ~ByteStream();
    // Delivers up to count bytes into buffer; 0 when at least one byte came.
    virtual int16_t Read(int32_t count, void* buffer);
    virtual int16_t Open();
    virtual int16_t Close();
    // Moves the read position by offset bytes; the scanner only ever puts back one.
    virtual int16_t Skip(int32_t offset);
    // Back to the first byte; 0 when the position is now 0.
    virtual int16_t Rewind();
};
