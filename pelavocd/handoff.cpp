// The real drive keeps working: when no disc is in the virtual drive as the
// driver loads, every request of that load goes to the driver that install
// replaced (mcicda on Windows, Wine's own under Wine), loaded beside this one
// and called with the same messages, DRV_LOAD and DRV_OPEN included, so that
// it sees the whole life of its load. A disc inserted while the load is
// handed off takes its instances over: a program opens its device once, so
// the next open would come too late.
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include <string>

#include "cddrive/utf16.h"
#include "pelavocd/keys.h"
#include "pelavocd/state.h"

namespace pelavocd {
namespace {

// Names this driver: a kept value that does would hand the requests to itself.
bool NamesThisDriver(const std::string& file) {
    size_t cut = file.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    return lstrcmpiA(name.c_str(), kDriverFile) == 0;
}

// Loads the driver that install replaced, once install has made the
// registration (a registration by hand replaced nothing that is known).
bool LoadReplaced(Replaced& replaced) {
    DWORD type = REG_NONE;
    std::string installed;
    if (!ReadWideValue(HKEY_LOCAL_MACHINE, cddrive::Utf16Of(kProductKey),
                       cddrive::Utf16Of(kInstalledValue), kView32, type, installed))
        return false;
    std::string file = ReplacedDriver();
    if (file.empty() || NamesThisDriver(file)) return false;
    HMODULE module = LoadLibraryW(cddrive::Utf16Of(file).c_str());
    if (module == nullptr) {
        WriteNote("the replaced driver " + file + " cannot be loaded (error " +
                  std::to_string(GetLastError()) + "): the virtual drive answers");
        return false;
    }
    auto entry = reinterpret_cast<DriverEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, "DriverProc")));
    if (entry == nullptr) {
        WriteNote("the replaced driver " + file + " has no DriverProc: the virtual drive answers");
        FreeLibrary(module);
        return false;
    }
    replaced.module = module;
    replaced.entry = entry;
    WriteNote("no disc at the load: " + file +
              " answers for the real drive until a disc is inserted");
    return true;
}

void FreeReplaced(Replaced& replaced) {
    FreeLibrary(replaced.module);
    replaced = Replaced{};
}

// What winmm opened on the replaced driver, for a take-over.
void Remember(Replaced& replaced, DWORD_PTR instance, HDRVR driver, UINT message, LPARAM second,
              LRESULT result) {
    switch (message) {
    case DRV_OPEN:
        if (result == 0 || second == 0) return;
        replaced.winmmIds[static_cast<DWORD_PTR>(result)] =
            reinterpret_cast<MCI_OPEN_DRIVER_PARMS*>(second)->wDeviceID;
        replaced.handles[static_cast<DWORD_PTR>(result)] = driver;
        return;
    case DRV_CLOSE:
        replaced.winmmIds.erase(instance);
        replaced.handles.erase(instance);
        replaced.opened.erase(instance);
        return;
    case MCI_OPEN_DRIVER:
        if (result == 0) replaced.opened[instance] = true;
        return;
    case MCI_CLOSE_DRIVER:
        replaced.opened.erase(instance);
        return;
    default:
        return;
    }
}

// A device that was open on the replaced driver, open on the drive now.
void AdoptDevice(DWORD_PTR instance) {
    cddrive::Request open;
    open.message = cddrive::kOpen;
    open.flags = cddrive::kOpenType;
    open.hasRecord = open.cdAudioType = true;
    cddrive::Reply reply = Send(open);
    if (reply.error != 0) return;
    state->devices[instance] = reply.deviceId;
    StartSoundOnce();
}

} // namespace

bool HandOffLoad(HDRVR load) {
    Replaced& replaced = state->replaced;
    if (!LoadReplaced(replaced)) return false;
    replaced.load = load;
    if (replaced.entry(0, load, DRV_LOAD, 0, 0) != 0) return true;
    FreeReplaced(replaced);
    return false;
}

bool HandOff(DWORD_PTR instance, HDRVR driver, UINT message, LPARAM first, LPARAM second,
             LRESULT& result) {
    if (state == nullptr || state->replaced.entry == nullptr) return false;
    DriverEntry entry = state->replaced.entry;
    const uint32_t had = Generation();
    // Its play with MCI_WAIT may take minutes: the lock is let go for the call.
    ++state->replaced.calling;
    UnlockState();
    result = entry(instance, driver, message, first, second);
    LockState();
    if (state == nullptr || Generation() != had) return true;
    --state->replaced.calling;
    Remember(state->replaced, instance, driver, message, second, result);
    return true;
}

bool TakeOver() {
    Replaced& replaced = state->replaced;
    if (replaced.calling != 0) return false;
    for (const auto& [instance, open] : replaced.opened) {
        MCI_GENERIC_PARMS close{};
        if (open)
            replaced.entry(instance, replaced.handles[instance], MCI_CLOSE_DRIVER, 0,
                           reinterpret_cast<LPARAM>(&close));
    }
    for (const auto& [instance, winmmId] : replaced.winmmIds) {
        replaced.entry(instance, replaced.handles[instance], DRV_CLOSE, 0, 0);
        state->winmmIds[instance] = winmmId;
        if (replaced.opened.count(instance) != 0) AdoptDevice(instance);
    }
    replaced.entry(0, replaced.load, DRV_FREE, 0, 0);
    const size_t taken = replaced.winmmIds.size();
    FreeReplaced(replaced);
    WriteNote("a disc was inserted: the virtual drive takes over " + std::to_string(taken) +
              " instance(s) of the replaced driver");
    return true;
}

LRESULT EndHandOff() {
    Replaced& replaced = state->replaced;
    if (replaced.entry == nullptr) return 1;
    LRESULT result = replaced.entry(0, replaced.load, DRV_FREE, 0, 0);
    FreeReplaced(replaced);
    return result;
}

} // namespace pelavocd
