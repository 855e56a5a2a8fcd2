// Position words as the tests write them, byte by byte as the interface packs them.
#pragma once

#include <cstdint>

namespace cddrive {

inline uint32_t Tmsf(uint32_t track, uint32_t minute, uint32_t second, uint32_t frame) {
    return track | minute << 8 | second << 16 | frame << 24;
}
inline uint32_t Msf(uint32_t minute, uint32_t second, uint32_t frame) {
    return minute | second << 8 | frame << 16;
}

} // namespace cddrive
