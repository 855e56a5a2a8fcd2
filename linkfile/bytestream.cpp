// The bare byte stream: a stream that never delivers a byte.
#include "linkfile/bytestream.h"

ByteStream::~ByteStream() {}
int16_t ByteStream::Read(int32_t, void*) {
    return 1;
}
int16_t ByteStream::Open() {
    return 1;
}
int16_t ByteStream::Close() {
    return 1;
}
int16_t ByteStream::Skip(int32_t) {
    return 1;
}
int16_t ByteStream::Rewind() {
    return 1;
}
