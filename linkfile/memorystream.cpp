// The in-memory byte stream.
#include "linkfile/memorystream.h"

#include <cstring>

MemoryStream::MemoryStream(const void* bytes_, uint32_t size_)
    : bytes(static_cast<const unsigned char*>(bytes_)), size(size_), position(0) {}

int16_t MemoryStream::Read(int32_t count, void* buffer) {
    // Skip may have left the position past the end, so this test must come before size - position,
    // which would wrap.
    if (count <= 0 || position >= size) return 1;
    if (count == 1) { // the scanner's read
        *static_cast<unsigned char*>(buffer) = bytes[position++];
        return 0;
    }
    uint32_t left = size - position;
    // A read near the end is cut to what is left and still gives 0.
    uint32_t n = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;
    std::memcpy(buffer, bytes + position, n);
    position += n;
    return 0;
}

int16_t MemoryStream::Open() {
    return 0;
}
int16_t MemoryStream::Close() {
    return 0;
}

int16_t MemoryStream::Skip(int32_t offset) {
    // In 64 bits a step back from 0 is seen as -1, not as a huge position.
    int64_t target = int64_t{position} + offset;
    if (target < 0 || target > UINT32_MAX) return -1;
    position = static_cast<uint32_t>(target);
    return 0;
}

int16_t MemoryStream::Rewind() {
    position = 0;
    return 0;
}
