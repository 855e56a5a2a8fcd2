// Event stepping of --play. The program's main loop polls: a pass every
// millisecond or two, each asking the drive the same question while nothing
// happens. Once its passes repeat, with nothing due that could change one,
// the run moves the virtual clock straight to just before the next thing
// that can: what the skipped passes would have done is only time gone by and
// the same requests again, which the listing folds anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace linkcheck {

// What one tick of the run's observer (one a millisecond) saw since the tick before.
struct TickRecord {
    uint64_t passes = 0;  // passes of the main loop begun
    uint64_t calls = 0;   // platform calls made
    uint64_t repeats = 0; // passes of requests folded into the same pass before
    bool changed = false; // a line of the listing, a message handled, the player's state moved
    bool operator==(const TickRecord&) const = default;
};

// The latest ticks, to find the program polling in a steady round.
class PassPattern {
  public:
    void Add(const TickRecord& record);
    // The length in ticks of one pass when the latest two passes' ticks are
    // alike and changed nothing; 0 when they are not.
    size_t Period() const;
    // Folded passes of requests in the latest `period` ticks.
    uint64_t RepeatsIn(size_t period) const;

  private:
    std::deque<TickRecord> recent_; // the latest last
};

// The earliest virtual time at which a pass of the program may go otherwise
// than the one before: a scheduled event (a hand-off, a swap, the observer's
// own), the end of a delay or of the drive's play, a refused loop's retry, the
// wrap of GetTickCount.
uint64_t NextChangeAt(uint64_t now);

// How far the clock may jump from now, in whole passes of `period` ms, to stay
// clear of `until` by a few passes: 0 when that is not worth a jump.
uint64_t JumpPasses(uint64_t now, uint64_t until, size_t period);

} // namespace linkcheck
