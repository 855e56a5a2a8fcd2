// --timeline: a run drawn for a person to look at, as plain SVG. Time runs
// across; the disc's tracks are bands up the side; each stretch the drive
// played is a line through the bands (a play across tracks climbs from one
// band into the next); loop replays are dashed; waits, delays and pauses are
// bars under the bands; every command is marked at its time with its line,
// and every refusal (a play the drive refused, a loop that ended on one, a
// file dropped at load) in red with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cddrive/cddrive.h"

namespace linkcheck {

// A command as the player ran it, or what the run met: a mark of line 0 is
// the run's own (the load, a hand-off, a swap, the cut).
struct TimelineMark {
    uint64_t ms = 0;
    uint32_t line = 0;
    int32_t opcode = 0;
    std::string word; // the label
    std::string text; // its listing, "play  track 1 0:00.00 -> ...", or the whole reason
    bool refusal = false;
};

// The time between two ticks of the axis of a run of endMs: a round step, so
// that the axis has at most 13 ticks at any length.
uint64_t AxisStep(uint64_t endMs);

// trackStart and leadout: the drive's disc, in absolute frames.
std::string DrawTimeline(const std::vector<TimelineMark>& marks,
                         const std::vector<cddrive::Stretch>& played,
                         const std::vector<uint32_t>& trackStart, uint32_t leadout, uint64_t endMs,
                         const std::string& title);

} // namespace linkcheck
