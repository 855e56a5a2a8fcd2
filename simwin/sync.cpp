// simwin: mutexes. Named ones are shared by every simulated process, as the
// platform's are; a mutex whose owner ends without releasing it is abandoned,
// and the next wait takes it with WAIT_ABANDONED.
#include "simwin/internal.h"
#include "simwin/sim_clock.h"
#include "simwin/sim_process.h"
#include "simwin/sim_sync.h"
#include "simwin/win_sync.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// One lock, shared by each handle that names it. While owner is a process, count is at least 1;
// Take raises both, and ReleaseMutex sets owner back to -1 when count reaches 0. abandoned is set
// when the owner ends and lasts until the next Take.
struct Mutex {
    std::string name; // empty for an unnamed one
    int owner = -1;   // the owning process, -1 for none
    unsigned count = 0;
    bool abandoned = false;
    unsigned handles = 0;
};

// process is the one that opened the handle, not the owner of the mutex; EndProcessSync uses it to
// close what an ended process left open.
struct Handle {
    std::shared_ptr<Mutex> mutex;
    unsigned process;
};

struct Sync {
    std::map<uintptr_t, Handle> handles;
    std::map<std::string, std::shared_ptr<Mutex>> named;
    uintptr_t nextHandle = 0x10000;
};

Sync mutexes;

Handle* FindHandle(HANDLE handle) {
    auto it = mutexes.handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == mutexes.handles.end() ? nullptr : &it->second;
}

// Values step by 4 (0x10000, 0x10004, ...) and are not reused before ResetSync, so a closed handle
// cannot come to mean a newer mutex.
HANDLE NewHandle(std::shared_ptr<Mutex> mutex) {
    uintptr_t value = mutexes.nextHandle;
    mutexes.nextHandle += 4;
    ++mutex->handles;
    mutexes.handles[value] = Handle{std::move(mutex), sim::CurrentProcess()};
    return reinterpret_cast<HANDLE>(value);
}

// The shared_ptr is copied first because the erased entry may hold the last reference outside the
// name table. With the last handle the name goes too, so a later CreateMutexA of that name starts
// a fresh, unowned mutex.
void Forget(std::map<uintptr_t, Handle>::iterator it) {
    std::shared_ptr<Mutex> mutex = it->second.mutex;
    mutexes.handles.erase(it);
    if (--mutex->handles == 0 && !mutex->name.empty()) mutexes.named.erase(mutex->name);
}

// The caller makes sure that the mutex is free or already held by the current process. Taking it
// again nests: created with initialOwner and then waited for, it has count 2 and needs two
// ReleaseMutex calls.
DWORD Take(Mutex& mutex) {
    DWORD result = mutex.abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    mutex.owner = static_cast<int>(sim::CurrentProcess());
    ++mutex.count;
    mutex.abandoned = false;
    return result;
}

} // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    sim::detail::CountCall("CreateMutexA");
    std::shared_ptr<Mutex> mutex;
    bool existed = false;
    if (name && *name) {
        auto it = mutexes.named.find(name);
        existed = it != mutexes.named.end();
        if (existed) {
            mutex = it->second;
        } else {
            mutex = std::make_shared<Mutex>();
            mutex->name = name;
            mutexes.named[name] = mutex;
        }
    } else {
        mutex = std::make_shared<Mutex>();
    }
    // An existing mutex is opened as it stands: the initial owner is ignored.
    if (initialOwner && !existed) Take(*mutex);
    sim::detail::SetError(existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return NewHandle(std::move(mutex));
}

BOOL ReleaseMutex(HANDLE handle) {
    sim::detail::CountCall("ReleaseMutex");
    Handle* h = FindHandle(handle);
    if (!h) {
        sim::detail::SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Mutex& mutex = *h->mutex;
    // A free mutex has owner -1 and fails here as well, so count cannot drop below 0.
    if (mutex.owner != static_cast<int>(sim::CurrentProcess())) {
        sim::detail::SetError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--mutex.count == 0) mutex.owner = -1;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    sim::detail::CountCall("WaitForSingleObject");
    Handle* h = FindHandle(handle);
    if (!h) {
        sim::detail::SetError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::shared_ptr<Mutex> mutex = h->mutex;
    if (mutex->owner < 0 || mutex->owner == static_cast<int>(sim::CurrentProcess()))
        return Take(*mutex);
    // All processes share one thread, so blocking here would hang the test; it stops with a
    // message instead.
    if (milliseconds == INFINITE) {
        std::fprintf(stderr, "simwin: an endless wait for a mutex that process %d owns\n",
                     mutex->owner);
        std::abort();
    }
    sim::Advance(milliseconds);
    return WAIT_TIMEOUT;
}

namespace sim {

size_t OpenMutexHandles() {
    return mutexes.handles.size();
}

int MutexOwner(const char* name) {
    auto it = mutexes.named.find(name);
    return it == mutexes.named.end() ? -1 : it->second->owner;
}

} // namespace sim

namespace sim::detail {

bool CloseSyncHandle(HANDLE handle) {
    auto it = mutexes.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == mutexes.handles.end()) return false;
    Forget(it);
    return true;
}

// The scan covers the handles of every process, because the owner may have closed its own handle
// while another process still holds one. That other handle then finds the mutex abandoned.
void EndProcessSync(unsigned process) {
    for (auto it = mutexes.handles.begin(); it != mutexes.handles.end();) {
        // Forget erases the entry at it, so the successor has to be fetched beforehand.
        auto next = std::next(it);
        Mutex& mutex = *it->second.mutex;
        if (mutex.owner == static_cast<int>(process)) {
            mutex.owner = -1;
            mutex.count = 0;
            mutex.abandoned = true;
        }
        if (it->second.process == process) Forget(it);
        it = next;
    }
}

void ResetSync() {
    mutexes = Sync{};
}

} // namespace sim::detail
