// The system's times (FILETIME, in 100 ns units) in milliseconds: the log's
// process clock and the sound worker's CPU figures both read them.
#pragma once

#include <windows.h>

#include <cstdint>

namespace pelavocd {

inline uint64_t FileTimeMs(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 10000;
}

} // namespace pelavocd
