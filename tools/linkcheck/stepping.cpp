// Finding the steady round of the program's passes, and how long it lasts.
#include "tools/linkcheck/stepping.h"

#include <algorithm>

#include "cddrive/cddrive.h"
#include "player/player.h"
#include "simwin/sim.h"

namespace linkcheck {

namespace {

// A pass reads the clock at most a few times: longer rounds are never steady.
constexpr size_t kLongestPass = 8;
// The jump stops this many passes before the change, which the ticks then meet one by one.
constexpr uint64_t kPassesSpare = 4;

// Milliseconds since the program's clock read `count`, as the program's own
// unsigned difference takes them.
uint64_t SinceCount(uint32_t count) {
    return static_cast<uint32_t>(sim::TickCount() - count);
}

// The delay ends on the first reading whose whole-second steps since its
// start reach its count: at the latest reading's time plus what is missing.
uint64_t DelayEndsAt(uint64_t now) {
    uint64_t needed = uint64_t{Player.delaySeconds} * 1000 - Player.delayStartMs % 1000;
    uint64_t lastRead = now - std::min(now, SinceCount(Player.delayLastMs));
    if (needed <= Player.delayElapsedMs) return now;
    return lastRead + (needed - Player.delayElapsedMs);
}

uint64_t RetryDueAt(uint64_t now) {
    uint64_t since = SinceCount(Player.loopRefusedMs);
    return since >= kLoopRetryMs ? now : now + (kLoopRetryMs - since);
}

// Rounded down: the frames counted since the play began reach its end no sooner.
uint64_t PlayEndsAt(const cddrive::Drive& drive) {
    uint64_t frames = drive.playEnd > drive.head ? drive.playEnd - drive.head : 0;
    return drive.since + frames * 1000 / cddrive::kFramesPerSecond;
}

} // namespace

void PassPattern::Add(const TickRecord& record) {
    recent_.push_back(record);
    if (recent_.size() > 2 * kLongestPass) recent_.pop_front();
}

size_t PassPattern::Period() const {
    for (size_t period = 1; period <= kLongestPass && 2 * period <= recent_.size(); ++period) {
        auto latest = recent_.end() - static_cast<std::ptrdiff_t>(period);
        auto before = latest - static_cast<std::ptrdiff_t>(period);
        if (!std::equal(latest, recent_.end(), before)) continue;
        uint64_t passes = 0;
        bool changed = false;
        for (auto it = latest; it != recent_.end(); ++it) {
            passes += it->passes;
            changed = changed || it->changed;
        }
        if (passes == 1 && !changed) return period;
        return 0;
    }
    return 0;
}

uint64_t PassPattern::RepeatsIn(size_t period) const {
    uint64_t repeats = 0;
    for (auto it = recent_.end() - static_cast<std::ptrdiff_t>(period); it != recent_.end(); ++it)
        repeats += it->repeats;
    return repeats;
}

uint64_t NextChangeAt(uint64_t now) {
    uint64_t due = sim::NextEventAt();
    due = std::min(due, now + ((uint64_t{1} << 32) - sim::TickCount()));
    if (Player.delaying) due = std::min(due, DelayEndsAt(now));
    if (Player.looping && Player.loopRetrying) due = std::min(due, RetryDueAt(now));
    const cddrive::Drive& drive = sim::CdDrive();
    if (drive.motion == cddrive::kModePlay) due = std::min(due, PlayEndsAt(drive));
    return due;
}

uint64_t JumpPasses(uint64_t now, uint64_t until, size_t period) {
    uint64_t spare = kPassesSpare * period;
    if (until <= now + spare) return 0;
    uint64_t passes = (until - now - spare) / period;
    return passes >= kPassesSpare ? passes : 0;
}

} // namespace linkcheck
