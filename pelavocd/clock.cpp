#include "pelavocd/clock.h"

#include "cddrive/cddrive.h"

namespace pelavocd {

// A frame lasts 40/3 ms: rounding up lands inside the frame, never before it.
uint64_t TimeOfFrames(uint64_t sinceMs, uint32_t frames) {
    return sinceMs +
           (uint64_t{frames} * 1000 + cddrive::kFramesPerSecond - 1) / cddrive::kFramesPerSecond;
}

uint64_t Tick(DriveClock& clock, uint64_t wallMs, const Heard& heard) {
    uint64_t now = heard.audible ? TimeOfFrames(heard.sinceMs, heard.frames)
                                 : (wallMs > clock.lagMs ? wallMs - clock.lagMs : 0);
    if (now < clock.lastMs) now = clock.lastMs;
    clock.lastMs = now;
    clock.lagMs = wallMs > now ? wallMs - now : 0;
    return now;
}

} // namespace pelavocd
