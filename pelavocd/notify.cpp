// The drive's notifications as MM_MCINOTIFY, posted under winmm's id of their
// device (the watcher in state.cpp posts a play's when it has been heard out).
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include "pelavocd/state.h"

// winmm exports it for drivers; the mingw headers do not declare it.
extern "C" BOOL WINAPI mciDriverNotify(HANDLE callback, MCIDEVICEID device, UINT status);

namespace pelavocd {
namespace {

UINT WinmmId(uint32_t device) {
    for (const auto& [instance, id] : state->devices)
        if (id == device) {
            auto winmm = state->winmmIds.find(instance);
            return winmm != state->winmmIds.end() ? winmm->second : 0;
        }
    return 0;
}

} // namespace

void PostNotices() {
    for (const cddrive::Notice& notice : state->drive.notices) {
        HANDLE window = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(notice.callback));
        mciDriverNotify(window, WinmmId(notice.device), notice.status);
    }
    state->drive.notices.clear();
}

} // namespace pelavocd
