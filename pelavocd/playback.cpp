// The drive on the clock of what is heard (clock.h), and the sound worker
// (sound.h) told what the drive plays.
#include <windows.h>

#include "pelavocd/bench.h"

namespace pelavocd {
namespace {

// A report older than this comes from a worker that has stopped answering.
constexpr DWORD kWorkerSilentMs = 3000;
// The longest a request waits for the sound worker to hold the sound.
constexpr DWORD kHoldWaitMs = 150;

void SayOnce(bool& said, const char* text) {
    if (!said) WriteNote(text);
    said = true;
}

// The drive's time now: what the device has played of the current play, or
// the wall clock when nothing of it is heard.
uint64_t NowMs() {
    Heard heard;
    const cddrive::Drive& drive = bench->drive;
    if (bench->sound != nullptr && drive.motion == cddrive::kModePlay) {
        Report report = Read(bench->sound);
        DWORD age = GetTickCount() - report.beat;
        if (report.live && age >= kWorkerSilentMs)
            SayOnce(
                bench->workerLostSaid,
                "the sound worker has not answered for 3 s: the drive goes on by the wall clock");
        heard = HeardOf(report, bench->playSerial, drive.since, drive.head, age);
    }
    return Tick(bench->clock, WallMs(), heard);
}

bool Halts(const cddrive::Request& request) {
    if (request.message == cddrive::kStop || request.message == cddrive::kPause) return true;
    return request.message == cddrive::kSet && (request.flags & cddrive::kSetDoorOpen) != 0;
}

// Before a request that may stop the sound, the device stops first, so that
// the drive stops at the frame that was heard last.
void HoldFirst(const cddrive::Request& request) {
    if (bench->sound == nullptr || bench->posted != OrderKind::Play || !Halts(request)) return;
    uint32_t serial = Post(bench->sound, Order{OrderKind::Hold});
    bench->posted = OrderKind::Hold;
    if (!Await(bench->sound, serial, kHoldWaitMs))
        SayOnce(
            bench->holdLateSaid,
            "the sound worker took over 150 ms to hold the sound: the drive stopped by its clock");
}

// Hands the sound worker what the drive now does, when that has changed: a
// new stretch of play (the drive notes one for each play it begins), a
// pause, or an end of playing.
void Follow(uint64_t nowMs) {
    cddrive::Drive& drive = bench->drive;
    bool playing = cddrive::ModeAt(drive, nowMs) == cddrive::kModePlay;
    bool newPlay = playing && !drive.played.empty();
    Order order;
    order.kind = playing                               ? OrderKind::Play
                 : drive.motion == cddrive::kModePause ? OrderKind::Hold
                                                       : OrderKind::Drop;
    if (playing) {
        order.from = cddrive::PositionAt(drive, nowMs);
        order.to = newPlay ? drive.played.back().end : bench->playEnd;
        bench->playEnd = order.to;
    }
    drive.played.clear(); // the driver keeps no history
    if (!newPlay && order.kind == bench->posted) return;
    if (bench->sound == nullptr) return;
    uint32_t serial = Post(bench->sound, order);
    if (playing) bench->playSerial = serial;
    bench->posted = order.kind;
}

} // namespace

// The log stamps each request with the wall time it came at, as simwin's
// does; the drive answers it on its own clock.
cddrive::Reply Send(const cddrive::Request& request) {
    uint64_t cameMs = WallMs();
    HoldFirst(request);
    uint64_t nowMs = NowMs();
    size_t logged = bench->drive.log.size();
    cddrive::Reply reply = cddrive::Send(bench->drive, request, nowMs);
    if (bench->drive.log.size() > logged) bench->drive.log.back().ms = cameMs;
    Follow(nowMs);
    WriteLog();
    return reply;
}

// winmm does not block on MCI_WAIT: the driver holds the caller until the
// play is over. The bench is let go while it sleeps, so that the watcher and
// another thread's device are not held for the length of the play.
void WaitForPlay() {
    while (cddrive::ModeAt(bench->drive, NowMs()) == cddrive::kModePlay) {
        UnlockBench();
        Sleep(5);
        LockBench();
    }
    Follow(NowMs());
}

void PollDrive() {
    cddrive::Poll(bench->drive, NowMs());
}

} // namespace pelavocd
