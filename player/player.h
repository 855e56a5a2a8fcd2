// The command list player: runs the current script one command per idle pass,
// and supervises waits, delays and loops.
#pragma once

#include <cstdint>

#include "cdaudio/request.h"
#include "linkfile/parser.h"

class ScriptPlayer;

// The process-wide playback state; loading reads and writes it too.
struct PlayerState {
    DiscAddress segmentStart;
    DiscAddress segmentEnd;
    bool paused;
    bool waiting;
    bool delaying;
    // The delay's end in ticks, as the delay command sets it. No pass reads
    // it: it wraps with the tick count, so the pass times the delay by the
    // milliseconds below instead.
    uint32_t delayDeadline;
    bool looping;
    bool deviceOpen;
    ScriptPlayer* currentPlayer;

    // A pending delay is timed by the milliseconds that have passed since it
    // began, so that it lasts as long as it says even when the millisecond
    // counter wraps or the deadline in ticks would overflow.
    uint32_t delayStartMs;   // the millisecond count when the delay began
    uint32_t delayLastMs;    // the count at the latest reading
    uint64_t delayElapsedMs; // milliseconds since the delay began
    uint32_t delaySeconds;   // whole-second steps the delay waits for

    // The drive refused the loop's latest play for a reason that may pass (no
    // disc, door open): it is asked again no sooner than a second after.
    bool loopRetrying;
    uint32_t loopRefusedMs; // the millisecond count of that refusal
};

// At start the player regards the drive as not playing by its own doing.
constexpr PlayerState kInitialPlayerState = {
    .segmentStart = {0, 0, 0, 0},
    .segmentEnd = {0, 0, 0, 0},
    .paused = true,
    .waiting = false,
    .delaying = false,
    .delayDeadline = 0,
    .looping = false,
    .deviceOpen = false,
    .currentPlayer = nullptr,
    .delayStartMs = 0,
    .delayLastMs = 0,
    .delayElapsedMs = 0,
    .delaySeconds = 0,
    .loopRetrying = false,
    .loopRefusedMs = 0,
};

// How long a loop whose play the drive refused waits before it asks again.
constexpr uint32_t kLoopRetryMs = 1000;

extern PlayerState Player;

// Owns one parsed script and the cursor through it.
class ScriptPlayer {
  public:
    explicit ScriptPlayer(LinkScript* script);
    virtual ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Runs the next command: 0 after a command, 10 when the list is exhausted.
    int32_t Step();

    LinkScript* script;
    ScriptCommand* cursor; // the command run last; none before the first step
};

// The status Step gives when the list is exhausted.
constexpr int32_t kScriptEnded = 10;

// Time in ticks: whole seconds of the millisecond count, times 60.
uint32_t TimeInTicks(uint32_t milliseconds);
// How many steps the whole seconds of the millisecond count have taken since
// it read startMs, elapsedMs ago: counted from startMs, as if the 32-bit
// counter never wrapped. Start-up's wait and the delay both end on it.
uint64_t SecondStepsSince(uint32_t startMs, uint64_t elapsedMs);

// One pass of supervision and stepping; called by the main loop after every pass.
void IdleStep();
// Deletes the player (if any) and drops a pending wait or delay.
void EndScript(ScriptPlayer* player);
// Back to "not playing by our doing": ends a loop, drops waits and delays.
void ResetPlayerState();
