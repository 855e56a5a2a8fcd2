// Disc addresses in and out of the interface's position words, and frame
// arithmetic on MSF values.
#include "cdaudio/request.h"

namespace {

constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kFramesPerMinute = 60 * kFramesPerSecond;

uint32_t Byte(uint32_t word, int index) {
    return word >> (8 * index) & 0xFF;
}

int32_t ByteValue(uint32_t word, int index) {
    return static_cast<int32_t>(Byte(word, index));
}

} // namespace

// Track goes in the lowest byte and frame in the highest: track 2 at 3:04:05 becomes 0x05040302.
uint32_t PackTmsf(const DiscAddress& address) {
    return (static_cast<uint32_t>(address.track) & 0xFF) |
           (static_cast<uint32_t>(address.minute) & 0xFFFF) << 8 |
           (static_cast<uint32_t>(address.second) & 0xFF) << 16 |
           (static_cast<uint32_t>(address.frame) & 0xFF) << 24;
}

DiscAddress UnpackTmsf(uint32_t word) {
    return DiscAddress{ByteValue(word, 0), ByteValue(word, 1), ByteValue(word, 2),
                       ByteValue(word, 3)};
}

// An MSF word carries no track, so the caller supplies it; the word's top byte is ignored.
DiscAddress UnpackMsf(int32_t track, uint32_t word) {
    return DiscAddress{track, ByteValue(word, 0), ByteValue(word, 1), ByteValue(word, 2)};
}

// For 3:02:16 this gives (3 * 60 + 2) * 75 + 16 = 13666 frames.
int32_t MsfFrames(uint32_t word) {
    return (ByteValue(word, 0) * 60 + ByteValue(word, 1)) * kFramesPerSecond + ByteValue(word, 2);
}

// Both times become one frame count, which is then split again, so borrows need no special case:
// 3:00:00 less one frame is 13499, or 2:59:74. The inputs are passed by value, so the outputs may
// be the same variables, as LastFrame relies on.
void SubtractMsf(int32_t& outMinute, int32_t& outSecond, int32_t& outFrame, int32_t minute,
                 int32_t second, int32_t frame, int32_t minusMinute, int32_t minusSecond,
                 int32_t minusFrame) {
    // 32-bit arithmetic that wraps rather than overflows, whatever the inputs.
    uint32_t minutes = static_cast<uint32_t>(minute) - static_cast<uint32_t>(minusMinute);
    uint32_t seconds =
        60 * minutes + static_cast<uint32_t>(second) - static_cast<uint32_t>(minusSecond);
    int32_t total = static_cast<int32_t>(static_cast<uint32_t>(frame) + kFramesPerSecond * seconds -
                                         static_cast<uint32_t>(minusFrame));
    // Division truncates towards zero, so a negative total yields parts that are zero or negative:
    // -1 gives 0, 0, -1.
    int32_t wholeMinutes = total / kFramesPerMinute;
    int32_t rest = total - wholeMinutes * kFramesPerMinute;
    int32_t wholeSeconds = rest / kFramesPerSecond;
    outMinute = wholeMinutes;
    outSecond = wholeSeconds;
    outFrame = rest - wholeSeconds * kFramesPerSecond;
}
