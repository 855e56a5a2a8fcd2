// The time the driver asks the drive model at. While the device sounds a
// play, it is the audio clock: the play's start plus the frames the device
// has played, so the drive's mode and position say what is being heard, and
// a play ends when its last sample has been played, not when the wall clock
// says it should have. Otherwise (stopped, paused, no device, a device lost
// in mid-play) it runs with the wall clock, as far behind it as the audio had
// fallen, so it never jumps and never runs backwards. Plain C++: the host
// tests run it as the driver does.
#pragma once

#include <cstdint>

namespace pelavocd {

// What the device reports of the drive's play in progress.
struct Heard {
    bool audible = false; // the device sounds the drive's current play
    uint64_t sinceMs = 0; // the drive's time when that play began
    uint32_t frames = 0;  // whole frames of it played so far
};

struct DriveClock {
    uint64_t lastMs = 0; // the latest time handed out
    uint64_t lagMs = 0;  // how far it was behind the wall clock then
};

// The earliest time at which the drive counts `frames` whole frames played of
// a play that began at sinceMs (the drive moves 75 frames a second, in ms).
uint64_t TimeOfFrames(uint64_t sinceMs, uint32_t frames);

// The drive's time at wall time wallMs.
uint64_t Tick(DriveClock& clock, uint64_t wallMs, const Heard& heard);

} // namespace pelavocd
