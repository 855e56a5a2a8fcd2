// The virtual clock behind GetTickCount, and events scheduled on it.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

// Milliseconds since the simulation started; never wraps.
uint64_t Elapsed();
// What GetTickCount reports now: the start value plus Elapsed(), modulo 2^32.
uint32_t TickCount();
// Where the 32-bit counter stands at elapsed 0 (set it just below 2^32 to test the wrap).
void SetTickStart(uint32_t start);
// How far the clock moves on each GetTickCount and each PeekMessageA (default 1 ms).
void SetQuantum(uint32_t ms);
// Moves the clock by ms, firing every event that falls due on the way, in time order.
void Advance(uint64_t ms);
// Runs fn once the clock reaches elapsed time ms (events at equal times run in
// the order they were scheduled). An event due already runs on the next tick.
void At(uint64_t ms, std::function<void()> fn);
// One quantum: what GetTickCount and PeekMessageA call.
void Tick();
// When the earliest scheduled event falls due; UINT64_MAX when none is.
uint64_t NextEventAt();
// Moves the clock to ms at once, as ticks that fire nothing would: for a
// runner that knows the program's passes until then change nothing. False,
// and the clock stays, when ms lies behind the clock or an event falls due
// by then.
bool JumpTo(uint64_t ms);

// Counts the platform calls the product makes, for tests that show a path calls
// nothing.
uint64_t PlatformCalls();

// Back to the state of a fresh process tree: clock at 0, no events, every area
// of simwin cleared.
void Reset();

} // namespace sim
