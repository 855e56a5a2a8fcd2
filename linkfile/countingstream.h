// A byte stream that passes another one through and knows where its next byte
// stands: line and column (both from 1) and offset from the start. A tool wraps
// the parser's stream in one to say where a parse stopped, without the parser
// knowing. CR LF, CR alone and LF alone each end one line.
#pragma once

#include <cstdint>

#include "linkfile/bytestream.h"

struct StreamPlace {
    uint32_t line;   // from 1
    uint32_t column; // from 1, in bytes
    uint32_t offset; // bytes from the start of the stream
    bool afterCr;    // the last byte was a CR: an LF now ends no further line
};

class CountingStream : public ByteStream {
  public:
    // The inner stream stays the caller's and must outlive this one.
    explicit CountingStream(ByteStream& inner);

    // Reads one byte at a time from the inner stream, so every byte is counted.
    int16_t Read(int32_t count, void* buffer) override;
    int16_t Open() override;
    int16_t Close() override;
    // A put-back of up to kHistory bytes restores the place it came from; any
    // other move is made by reading forward, or by rewinding and reading forward.
    int16_t Skip(int32_t offset) override;
    int16_t Rewind() override;

    const StreamPlace& Place() const { return place; }
    uint32_t Line() const { return place.line; }
    uint32_t Column() const { return place.column; }

    static constexpr uint32_t kHistory = 8;

  private:
    int16_t ReadByte(unsigned char& byte);
    int16_t ReadForward(uint32_t count);
    void Restart();

    ByteStream& inner;
    StreamPlace place;
    StreamPlace history[kHistory]; // places before the latest reads, a ring
    uint32_t historyTop;           // slot of the next place to remember
    uint32_t historyCount;
};
