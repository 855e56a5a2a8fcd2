// The virtual clock: time is a value the simulation owns and moves itself.
#include "simwin/sim_clock.h"
#include "simwin/internal.h"
#include "simwin/win_time.h"

#include <map>
#include <utility>

namespace {

struct Clock {
    uint64_t elapsed = 0;
    uint32_t start = 0;
    uint32_t quantum = 1;
    uint64_t calls = 0;
    // Keyed by (time, order of scheduling), so equal times keep their order.
    std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> events;
    uint64_t scheduled = 0;
};

Clock clock;

// Runs every event due by now. An event may schedule more events or move the
// clock itself (a nested process reads time too), so the map is re-read each turn.
void FireDue() {
    while (!clock.events.empty()) {
        auto first = clock.events.begin();
        if (first->first.first > clock.elapsed) return;
        auto fn = std::move(first->second);
        clock.events.erase(first);
        fn();
    }
}

} // namespace

namespace sim {

uint64_t Elapsed() {
    return clock.elapsed;
}
uint32_t TickCount() {
    return static_cast<uint32_t>(clock.start + clock.elapsed);
}
void SetTickStart(uint32_t start) {
    clock.start = start;
}
void SetQuantum(uint32_t ms) {
    clock.quantum = ms;
}

void Advance(uint64_t ms) {
    uint64_t target = clock.elapsed + ms;
    while (!clock.events.empty() && clock.events.begin()->first.first <= target) {
        uint64_t due = clock.events.begin()->first.first;
        if (due > clock.elapsed) clock.elapsed = due;
        FireDue();
    }
    if (target > clock.elapsed) clock.elapsed = target;
}

void At(uint64_t ms, std::function<void()> fn) {
    clock.events.emplace(std::make_pair(ms, clock.scheduled++), std::move(fn));
}

void Tick() {
    Advance(clock.quantum);
}

uint64_t NextEventAt() {
    return clock.events.empty() ? UINT64_MAX : clock.events.begin()->first.first;
}

bool JumpTo(uint64_t ms) {
    if (ms < clock.elapsed || NextEventAt() <= ms) return false;
    clock.elapsed = ms;
    return true;
}

uint64_t PlatformCalls() {
    return clock.calls;
}

void Reset() {
    detail::ResetClock();
    detail::ResetUser();
    detail::ResetGdi();
    detail::ResetMemory();
    detail::ResetAtoms();
    detail::ResetClipboard();
    detail::ResetFiles();
    detail::ResetMci();
    detail::ResetSync();
}

} // namespace sim

namespace sim::detail {

void CountCall(const char* name) {
    ++clock.calls;
    TraceCall(name);
    RunCallHook(name);
}

void ResetClock() {
    clock = Clock{};
}

} // namespace sim::detail

DWORD GetTickCount() {
    sim::detail::CountCall("GetTickCount");
    sim::Tick();
    return sim::TickCount();
}
