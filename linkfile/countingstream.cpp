// The line-and-column counting stream.
#include "linkfile/countingstream.h"

static constexpr unsigned char kCr = 13, kLf = 10;

// The place of the byte after one that stood at from.
static StreamPlace After(StreamPlace from, unsigned char byte) {
    StreamPlace next = from;
    ++next.offset;
    next.afterCr = byte == kCr;
    if (byte == kLf && from.afterCr) return next; // the LF of a CR LF pair
    if (byte == kCr || byte == kLf) {
        ++next.line;
        next.column = 1;
    } else {
        ++next.column;
    }
    return next;
}

CountingStream::CountingStream(ByteStream& inner_) : inner(inner_) {
    Restart();
}

void CountingStream::Restart() {
    place = StreamPlace{1, 1, 0, false};
    historyTop = 0;
    historyCount = 0;
}

int16_t CountingStream::ReadByte(unsigned char& byte) {
    int16_t status = inner.Read(1, &byte);
    if (status != 0) return status;
    // Saved only after a successful read, so a failed one leaves the place and the history as they
    // were.
    history[historyTop] = place;
    historyTop = (historyTop + 1) % kHistory;
    if (historyCount < kHistory) ++historyCount;
    place = After(place, byte);
    return 0;
}

int16_t CountingStream::Read(int32_t count, void* buffer) {
    auto* out = static_cast<unsigned char*>(buffer);
    int16_t status = 1;
    for (int32_t i = 0; i < count; ++i) {
        status = ReadByte(out[i]);
        // A failure after some bytes still counts as success; a count of zero or less gives 1.
        if (status != 0) return i > 0 ? 0 : status;
    }
    return status;
}

int16_t CountingStream::ReadForward(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char byte;
        if (ReadByte(byte) != 0) return -1;
    }
    return 0;
}

int16_t CountingStream::Open() {
    int16_t status = inner.Open();
    if (status == 0) Restart();
    return status;
}

int16_t CountingStream::Close() {
    return inner.Close();
}

int16_t CountingStream::Skip(int32_t offset) {
    if (offset > 0) return ReadForward(static_cast<uint32_t>(offset));
    if (offset == 0) return inner.Skip(0);
    // Negated as unsigned, because the lowest int32_t has no positive counterpart.
    uint32_t back = 0u - static_cast<uint32_t>(offset);
    if (back <= historyCount) {
        int16_t status = inner.Skip(offset);
        if (status != 0) return status;
        // Steps back around the ring: from slot 1, putting back 3 gives (1 + 8 - 3) % 8 = 6, the
        // place before the earliest of those bytes.
        historyTop = (historyTop + kHistory - back) % kHistory;
        historyCount -= back;
        place = history[historyTop];
        return 0;
    }
    if (back > place.offset) return -1; // before the start: refused, nothing moves
    // Worked out before Rewind, which sets the offset to 0. The history no longer reaches that
    // far, so the lines are counted again from the start.
    uint32_t target = place.offset - back;
    int16_t status = Rewind();
    return status != 0 ? status : ReadForward(target);
}

int16_t CountingStream::Rewind() {
    int16_t status = inner.Rewind();
    if (status == 0) Restart();
    return status;
}
