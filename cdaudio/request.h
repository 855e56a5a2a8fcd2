// The request block that every command receives, the disc addresses that
// travel in it, and how addresses pack into the media control interface's
// 32-bit position words.
#pragma once

#include <cstdint>

// A position relative to the start of a track (TMSF). 75 frames make a second.
// No field's range is checked anywhere: packing treats every value alike.
struct DiscAddress {
    int32_t track;
    int32_t minute;
    int32_t second;
    int32_t frame;
};

// Words 0 to 15 carry arguments, each an integer or a reference to a
// DiscAddress, so each is wide enough for a pointer; word 16 is the result.
struct RequestBlock {
    intptr_t word[16];
    int32_t result;
};

inline void SetAddressWord(RequestBlock* request, int index, DiscAddress* address) {
    request->word[index] = reinterpret_cast<intptr_t>(address);
}

inline DiscAddress* AddressWord(const RequestBlock* request, int index) {
    return reinterpret_cast<DiscAddress*>(request->word[index]);
}

// The TMSF word of an address: track, minute, second and frame from the lowest
// byte up. The minute enters with 16 bits, so a minute above 255 spills into
// the second's byte, as the platform's own packing does.
uint32_t PackTmsf(const DiscAddress& address);
// A TMSF word back into an address; every field comes out as an unsigned byte.
DiscAddress UnpackTmsf(uint32_t word);
// An MSF word (minute in the lowest byte, top byte ignored) as an address in
// `track`: lengths come as MSF, and the commands place them in a track.
DiscAddress UnpackMsf(int32_t track, uint32_t word);
// The frames that an MSF length spans.
int32_t MsfFrames(uint32_t word);
// minute:second.frame minus minusMinute:minusSecond.minusFrame, normalised; a
// negative difference gives fields of 0 or below. Every input is read before
// any output is written, so the outputs may alias the inputs' fields.
void SubtractMsf(int32_t& outMinute, int32_t& outSecond, int32_t& outFrame, int32_t minute,
                 int32_t second, int32_t frame, int32_t minusMinute, int32_t minusSecond,
                 int32_t minusFrame);
