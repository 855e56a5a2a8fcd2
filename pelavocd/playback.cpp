// The drive on the clock of what is heard (clock.h), and the sound worker
// (sound.h) told what the drive plays.
#include <windows.h>

#include "pelavocd/state.h"

namespace pelavocd {
namespace {

// A report older than this comes from a worker that has stopped answering.
constexpr DWORD kWorkerSilentMs = 3000;
// The longest a request waits for the sound worker to hold the sound.
constexpr DWORD kHoldWaitMs = 150;

// The drive's time now: what the device has played of the current play, or
// the wall clock when nothing of it is heard.
uint64_t NowMs() {
    Heard heard;
    const cddrive::Drive& drive = state->drive;
    if (state->sound != nullptr && drive.motion == cddrive::kModePlay) {
        Report report = Read(state->sound);
        DWORD age = GetTickCount() - report.beat;
        if (report.live && age >= kWorkerSilentMs)
            SayOnce(
                kSaidWorkerLost,
                "the sound worker has not answered for 3 s: the drive goes on by the wall clock");
        heard = HeardOf(report, state->playSerial, drive.since, drive.head, age);
    }
    return Tick(state->clock, WallMs(), heard);
}

bool Halts(const cddrive::Request& request) {
    if (request.message == cddrive::kStop || request.message == cddrive::kPause) return true;
    return request.message == cddrive::kSet && (request.flags & cddrive::kSetDoorOpen) != 0;
}

// Before a request that may stop the sound, the device stops first, so that
// the drive stops at the frame that was heard last.
void HoldFirst(const cddrive::Request& request) {
    if (state->sound == nullptr || state->posted != OrderKind::Play || !Halts(request)) return;
    uint32_t serial = Post(state->sound, Order{OrderKind::Hold});
    state->posted = OrderKind::Hold;
    if (!Await(state->sound, serial, kHoldWaitMs))
        SayOnce(
            kSaidHoldLate,
            "the sound worker took over 150 ms to hold the sound: the drive stopped by its clock");
}

// Hands the sound worker what the drive now does, when that has changed: a
// new stretch of play (the drive notes one for each play it begins), a
// pause, or an end of playing.
void Follow(uint64_t nowMs) {
    cddrive::Drive& drive = state->drive;
    bool playing = cddrive::ModeAt(drive, nowMs) == cddrive::kModePlay;
    bool newPlay = playing && !drive.played.empty();
    Order order;
    order.kind = playing                               ? OrderKind::Play
                 : drive.motion == cddrive::kModePause ? OrderKind::Hold
                                                       : OrderKind::Drop;
    if (playing) {
        order.from = cddrive::PositionAt(drive, nowMs);
        order.to = newPlay ? drive.played.back().end : state->playEnd;
        state->playEnd = order.to;
    }
    drive.played.clear(); // the driver keeps no history
    if (!newPlay && order.kind == state->posted) return;
    if (state->sound == nullptr) return;
    uint32_t serial = Post(state->sound, order);
    if (playing) state->playSerial = serial;
    state->posted = order.kind;
}

} // namespace

// The log stamps each request with the wall time it came at, as simwin's
// does; the drive answers it on its own clock.
cddrive::Reply Send(const cddrive::Request& request) {
    uint64_t cameMs = WallMs();
    HoldFirst(request);
    uint64_t nowMs = NowMs();
    size_t logged = state->drive.log.size();
    cddrive::Reply reply = cddrive::Send(state->drive, request, nowMs);
    if (state->drive.log.size() > logged) state->drive.log.back().ms = cameMs;
    Follow(nowMs);
    WriteLog();
    return reply;
}

// winmm does not block on MCI_WAIT: the driver holds the caller until the
// play is over. The lock is let go while it sleeps, so that the watcher and
// another thread's device are not held for the length of the play.
bool WaitForPlay() {
    while (cddrive::ModeAt(state->drive, NowMs()) == cddrive::kModePlay)
        if (!SleepUnlocked(5)) return false;
    Follow(NowMs());
    return true;
}

void PollDrive() {
    cddrive::Poll(state->drive, NowMs());
}

void DropSound() {
    state->posted = OrderKind::Drop;
    if (state->sound == nullptr) return;
    uint32_t serial = Post(state->sound, Order{OrderKind::Drop});
    if (!Await(state->sound, serial, kHoldWaitMs))
        SayOnce(kSaidSwapLate, "the sound worker took over 150 ms to end the sound of a disc "
                               "taken out: it ends when the worker gets to it");
}

void StartSoundOnce() {
    if (state->sound == nullptr) state->sound = StartSound(state->soundSettings);
    if (state->sound == nullptr)
        SayOnce(kSaidNoWorker, "no sound worker can be started: the drive plays in silence");
}

} // namespace pelavocd
