// The owner of the driver's state: its lock, its life from DRV_LOAD to
// DRV_FREE, the process clock of its log, and the watcher thread that acts
// for it while the program asks nothing.
#include "pelavocd/state.h"

#include "pelavocd/filetime.h"

namespace pelavocd {

DriverState* state = nullptr;

namespace {

// Often enough that a loop on MM_MCINOTIFY starts its next play at once and
// that a swap is heard at once.
constexpr DWORD kWatchMs = 10;
// The longest DRV_FREE waits for the watcher; one held up ends on its own.
constexpr DWORD kWatcherStopMs = 500;
// The longest DRV_FREE waits for the sound worker; one held up in the device
// ends on its own.
constexpr uint32_t kSoundStopMs = 150;

SRWLOCK stateLock = SRWLOCK_INIT;
// Counts the states made, so that a thread that let the lock go can tell
// whether the state it had is still the one there.
uint32_t generation = 0;

void StartClock() {
    if (!QueryPerformanceFrequency(&state->frequency) || state->frequency.QuadPart <= 0 ||
        !QueryPerformanceCounter(&state->origin)) {
        state->frequency.QuadPart = 0; // WallMs counts ticks instead
        state->origin.QuadPart = GetTickCount();
        WriteNote("the performance counter cannot be read: the log's times are in system ticks");
    }
    FILETIME created, exited, kernel, user, now;
    GetSystemTimeAsFileTime(&now);
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) &&
        FileTimeMs(now) > FileTimeMs(created))
        state->originMs = FileTimeMs(now) - FileTimeMs(created);
}

// What the watcher does on each wake, under the lock.
void Tend() {
    FollowUserDisc();
    if (state->drive.pending.active) PollDrive();
    PostNotices();
    WriteLog();
}

// What the watcher thread owns: its stop event, closed as it ends, and the
// generation of the state it serves.
struct WatchTicket {
    HANDLE quit = nullptr;
    HMODULE module = nullptr; // its hold on this DLL, let go as it exits
    uint32_t generation = 0;
};

DWORD WINAPI Watch(void* parameter) {
    WatchTicket* ticket = static_cast<WatchTicket*>(parameter);
    while (WaitForSingleObject(ticket->quit, kWatchMs) == WAIT_TIMEOUT) {
        LockState();
        bool ours = state != nullptr && generation == ticket->generation;
        if (ours) Tend();
        UnlockState();
        if (!ours) break;
    }
    CloseHandle(ticket->quit);
    HMODULE module = ticket->module;
    delete ticket;
    // The DLL may have been let go by winmm while this ran: its code stays
    // until this last call returns to the system.
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

void StartWatcher() {
    auto* ticket = new WatchTicket;
    ticket->generation = generation;
    ticket->quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    bool pinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<LPCSTR>(reinterpret_cast<uintptr_t>(&Watch)),
                                     &ticket->module) != 0;
    HANDLE thread = nullptr;
    if (ticket->quit != nullptr && pinned)
        thread = CreateThread(nullptr, 0, Watch, ticket, 0, nullptr);
    if (thread != nullptr) {
        state->watcher.thread = thread;
        state->watcher.quit = ticket->quit;
        return;
    }
    SayOnce(kSaidWatcher, "no watcher thread (error " + std::to_string(GetLastError()) +
                              "): swaps and the ends of plays are seen at the next request only");
    if (pinned) FreeLibrary(ticket->module);
    if (ticket->quit != nullptr) CloseHandle(ticket->quit);
    delete ticket;
}

// Tells the watcher to end and waits for it a bounded time, without the
// lock, which it may be waiting for.
void StopWatcher() {
    Watcher watcher = state->watcher;
    state->watcher = Watcher{};
    if (watcher.thread == nullptr) return;
    SetEvent(watcher.quit); // the watcher's own from here: it closes it
    UnlockState();
    DWORD ended = WaitForSingleObject(watcher.thread, kWatcherStopMs);
    LockState();
    CloseHandle(watcher.thread);
    if (ended != WAIT_OBJECT_0 && state != nullptr)
        WriteNote("the watcher did not end within " + std::to_string(kWatcherStopMs) +
                  " ms: it ends on its own");
}

} // namespace

void LockState() {
    AcquireSRWLockExclusive(&stateLock);
}

void UnlockState() {
    ReleaseSRWLockExclusive(&stateLock);
}

bool SleepUnlocked(DWORD ms) {
    const uint32_t had = generation;
    UnlockState();
    Sleep(ms);
    LockState();
    return state != nullptr && generation == had;
}

uint32_t Generation() {
    return generation;
}

void SayOnce(Said what, const std::string& text) {
    if ((state->said & what) != 0) return;
    state->said |= what;
    WriteNote(text);
}

uint64_t WallMs() {
    if (state->frequency.QuadPart == 0)
        return state->originMs + (GetTickCount() - static_cast<DWORD>(state->origin.QuadPart));
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now.QuadPart - state->origin.QuadPart);
    return state->originMs + ticks * 1000 / static_cast<uint64_t>(state->frequency.QuadPart);
}

bool Load(HDRVR load) {
    state = new DriverState;
    ++generation;
    StartClock();
    const bool chosen = DiscChosen();
    const bool read = ReadSettings(); // the log first, for what the hand-off says
    const bool handed = !chosen && HandOffLoad(load);
    if (!read) {
        if (!handed) {
            Free();
            return false;
        }
        // The replaced driver answers; no insert is taken over with
        // settings that were refused.
        state->watched = false;
    }
    StartWatcher();
    return true;
}

void Free() {
    if (state == nullptr) return;
    const uint32_t had = generation;
    StopWatcher();
    if (state == nullptr || generation != had) return; // freed by another thread meanwhile
    if (state->sound != nullptr) {
        SoundFigures();
        // A worker held up in the device ends on its own, with what it reads.
        if (!StopSound(state->sound, kSoundStopMs))
            WriteNote("the sound worker did not end within " + std::to_string(kSoundStopMs) +
                      " ms: it ends on its own");
        state->sound = nullptr;
    }
    EndRepeats();
    EndHandOff(); // a load that had no free of its own before the next
    CloseSettings();
    delete state;
    state = nullptr;
}

} // namespace pelavocd
