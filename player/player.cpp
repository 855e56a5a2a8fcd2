// The command list player. All supervision happens in IdleStep, which the main
// loop calls on every pass: there are no timers and no threads.
#include "player/player.h"

#include "cdaudio/cdaudio.h"
#include "platform/platform.h"
#include "registry/registry.h"

PlayerState Player = kInitialPlayerState;

namespace {

// Idle-step requests go through the registry by name; Step's through CdDispatch.
// An ispaused that reaches no handler reads as "not playing", as a failed one does.
bool DrivePlays(DispatchOperation dispatch) {
    RequestBlock request{};
    request.result = CdNotPlaying;
    dispatch(CdAudioDevice, CdCommand::IsPaused, &request, AppRegistry);
    return request.result == 0;
}

// The play's status: the error number, 0 when the drive took the stretch (or
// when no handler answered, which sends nothing to the drive either).
int32_t PlaySegment(DispatchOperation dispatch) {
    RequestBlock request{};
    SetAddressWord(&request, 0, &Player.segmentStart);
    SetAddressWord(&request, 1, &Player.segmentEnd);
    return dispatch(CdAudioDevice, CdCommand::Play, &request, AppRegistry);
}

// A stretch the drive refuses as out of range lies outside this disc and can
// never play: the loop ends. Any other refusal may pass (no disc yet, door
// open), so the loop asks again, but no sooner than kLoopRetryMs later.
void LoopPlayed(int32_t error) {
    Player.loopRetrying = false;
    if (error == 0) return;
    if (error == static_cast<int32_t>(MCIERR_OUTOFRANGE)) {
        Player.looping = false;
        return;
    }
    Player.loopRetrying = true;
    Player.loopRefusedMs = GetTickCount();
}

bool LoopRetryDue() {
    return !Player.loopRetrying ||
           static_cast<uint32_t>(GetTickCount() - Player.loopRefusedMs) >= kLoopRetryMs;
}

void SendPlain(const char* command) {
    RequestBlock request{};
    CdDispatch(CdAudioDevice, command, &request, AppRegistry);
}

// Replays the loop's stretch whenever the drive is found not playing.
void SuperviseLoop() {
    if (!Player.looping || Player.paused) return;
    if (DrivePlays(Dispatch) || !LoopRetryDue()) return;
    RequestBlock request{};
    Dispatch(CdAudioDevice, CdCommand::Pause, &request, AppRegistry);
    LoopPlayed(PlaySegment(Dispatch));
}

void SuperviseWait() {
    if (Player.paused) return; // stopped by our own doing: nothing to wait for
    if (!DrivePlays(Dispatch)) Player.waiting = false;
}

// Ends the delay once the whole-second count of the milliseconds passed since
// it began has moved delaySeconds steps, as if the counter never wrapped.
void SuperviseDelay() {
    uint32_t now = GetTickCount();
    Player.delayElapsedMs += static_cast<uint32_t>(now - Player.delayLastMs);
    Player.delayLastMs = now;
    if (SecondStepsSince(Player.delayStartMs, Player.delayElapsedMs) >= Player.delaySeconds)
        Player.delaying = false;
}

void StartDelay(uint32_t ticks) {
    uint32_t now = GetTickCount();
    Player.delayDeadline = ticks + TimeInTicks(now);
    Player.delayStartMs = now;
    Player.delayLastMs = now;
    Player.delayElapsedMs = 0;
    Player.delaySeconds = ticks / 60u + 1u;
    Player.delaying = true;
}

void CopySegment(const ScriptCommand* command) {
    const int32_t* n = command->numbers;
    Player.segmentStart = DiscAddress{n[0], n[1], n[2], n[3]};
    Player.segmentEnd = DiscAddress{n[4], n[5], n[6], n[7]};
}

void RunPlay(const ScriptCommand* command) {
    ResetPlayerState();
    Player.paused = false;
    CopySegment(command);
    PlaySegment(CdDispatch);
}

void RunPlayPause() {
    RequestBlock request{};
    SetAddressWord(&request, 0, &Player.segmentEnd);
    CdDispatch(CdAudioDevice, CdCommand::PlayPause, &request, AppRegistry);
    Player.paused = !DrivePlays(CdDispatch);
}

void RunPlayTrack(const ScriptCommand* command) {
    ResetPlayerState();
    Player.paused = false;
    RequestBlock request{};
    request.word[0] = command->numbers[0];
    request.word[1] = command->numbers[4];
    SetAddressWord(&request, 2, &Player.segmentEnd);
    CdDispatch(CdAudioDevice, CdCommand::PlayTrack, &request, AppRegistry);
}

void RunLoop(const ScriptCommand* command) {
    ResetPlayerState();
    Player.paused = false;
    CopySegment(command);
    if (Player.segmentStart.track == 0 || Player.segmentEnd.track == 0) return;
    Player.looping = true;
    LoopPlayed(PlaySegment(CdDispatch));
}

void Run(const ScriptCommand* command) {
    switch (command->opcode) {
    case OpPlay:
        RunPlay(command);
        break;
    case OpPlayPause:
        RunPlayPause();
        break;
    case OpEject:
        ResetPlayerState();
        SendPlain(CdCommand::Eject);
        break;
    case OpStop:
        ResetPlayerState();
        SendPlain(CdCommand::Stop);
        break;
    case OpPause:
        Player.paused = true;
        SendPlain(CdCommand::Pause);
        break;
    case OpPlayTrack:
        RunPlayTrack(command);
        break;
    case OpLoop:
        RunLoop(command);
        break;
    case OpDelay:
        StartDelay(static_cast<uint32_t>(command->numbers[0]));
        break;
    case OpWait:
        Player.waiting = true;
        break;
    default:
        break; // an unknown word is passed over
    }
}

} // namespace

uint32_t TimeInTicks(uint32_t milliseconds) {
    return milliseconds / 1000u * 60u;
}

uint64_t SecondStepsSince(uint32_t startMs, uint64_t elapsedMs) {
    return (startMs % 1000u + elapsedMs) / 1000u;
}

ScriptPlayer::ScriptPlayer(LinkScript* owned) : script(owned), cursor(nullptr) {}

ScriptPlayer::~ScriptPlayer() {
    if (script) ReleaseScript(script);
}

int32_t ScriptPlayer::Step() {
    cursor = cursor ? cursor->next : script->firstCommand;
    if (!cursor) return kScriptEnded;
    Run(cursor);
    return 0;
}

void EndScript(ScriptPlayer* player) {
    delete player;
    Player.currentPlayer = nullptr;
    Player.waiting = false;
    Player.delaying = false;
}

void ResetPlayerState() {
    Player.paused = true;
    Player.delaying = false;
    Player.waiting = false;
    Player.looping = false;
    Player.loopRetrying = false;
    Player.segmentEnd = DiscAddress{0, 0, 0, 0};
}

void IdleStep() {
    // The common pass, with nothing to supervise, stays a couple of loads.
    if (!Player.looping && !Player.currentPlayer) return;
    SuperviseLoop();
    ScriptPlayer* player = Player.currentPlayer;
    if (!player) return;
    if (Player.waiting) {
        SuperviseWait();
    } else if (Player.delaying) {
        SuperviseDelay();
    } else if (player->Step() != 0) {
        EndScript(player);
    }
}
