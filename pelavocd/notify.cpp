// The drive's notifications as MM_MCINOTIFY, and the watcher that notices a
// play heard to its end while the program asks nothing.
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include "pelavocd/bench.h"

// winmm exports it for drivers; the mingw headers do not declare it.
extern "C" BOOL WINAPI mciDriverNotify(HANDLE callback, MCIDEVICEID device, UINT status);

namespace pelavocd {
namespace {

// Often enough that a loop on MM_MCINOTIFY starts its next play at once.
constexpr DWORD kWatchMs = 10;

SRWLOCK benchLock = SRWLOCK_INIT;
HANDLE watcher = nullptr;
HANDLE watcherQuit = nullptr;

UINT WinmmId(uint32_t device) {
    for (const auto& [instance, id] : bench->devices)
        if (id == device) {
            auto winmm = bench->winmmIds.find(instance);
            return winmm != bench->winmmIds.end() ? winmm->second : 0;
        }
    return 0;
}

DWORD WINAPI Watch(void*) {
    while (WaitForSingleObject(watcherQuit, kWatchMs) == WAIT_TIMEOUT) {
        LockBench();
        if (bench != nullptr && bench->drive.pending.active) {
            PollDrive();
            PostNotices();
        }
        UnlockBench();
    }
    return 0;
}

} // namespace

void LockBench() {
    AcquireSRWLockExclusive(&benchLock);
}

void UnlockBench() {
    ReleaseSRWLockExclusive(&benchLock);
}

void PostNotices() {
    for (const cddrive::Notice& notice : bench->drive.notices) {
        HANDLE window = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(notice.callback));
        mciDriverNotify(window, WinmmId(notice.device), notice.status);
    }
    bench->drive.notices.clear();
}

void StartWatcher() {
    if (watcher != nullptr) return;
    watcherQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (watcherQuit == nullptr) return;
    watcher = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
    if (watcher != nullptr) return;
    CloseHandle(watcherQuit);
    watcherQuit = nullptr;
}

// Called without the lock: the watcher may be waiting for it.
void StopWatcher() {
    if (watcher == nullptr) return;
    SetEvent(watcherQuit);
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    CloseHandle(watcherQuit);
    watcher = watcherQuit = nullptr;
}

} // namespace pelavocd
