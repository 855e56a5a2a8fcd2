// The request block that every command receives, and the disc addresses that
// travel in it.
#pragma once

#include <cstdint>

// A position relative to the start of a track (TMSF). 75 frames make a second.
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
