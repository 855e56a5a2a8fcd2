// The real drive keeps working: when no disc is in the virtual drive as the
// driver loads, every request of that load goes to the driver that install
// replaced (mcicda on Windows, Wine's own under Wine), loaded beside this one
// and called with the same messages, DRV_LOAD and DRV_OPEN included, so that
// it sees the whole life of its load.
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include <string>

#include "pelavocd/bench.h"
#include "pelavocd/handoff.h"
#include "pelavocd/keys.h"

namespace pelavocd {
namespace {

using DriverEntry = LRESULT(CALLBACK*)(DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM);

// The replaced driver while a load is handed to it.
struct Replaced {
    HMODULE module = nullptr;
    DriverEntry entry = nullptr;
};

Replaced replaced;

// Names this driver: a kept value that does would hand the requests to itself.
bool NamesThisDriver(const std::string& file) {
    size_t cut = file.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    return lstrcmpiA(name.c_str(), kDriverFile) == 0;
}

// Loads the driver that install replaced, once install has made the
// registration (a registration by hand replaced nothing that is known).
bool LoadReplaced() {
    DWORD type = REG_NONE;
    std::string installed;
    if (!ReadValue(HKEY_LOCAL_MACHINE, kProductKey, kInstalledValue, kView32, type, installed))
        return false;
    std::string file = ReplacedDriver();
    if (file.empty() || NamesThisDriver(file)) return false;
    HMODULE module = LoadLibraryA(file.c_str());
    if (module == nullptr) return false;
    auto entry = reinterpret_cast<DriverEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, "DriverProc")));
    if (entry == nullptr) {
        FreeLibrary(module);
        return false;
    }
    replaced.module = module;
    replaced.entry = entry;
    return true;
}

void FreeReplaced() {
    FreeLibrary(replaced.module);
    replaced = Replaced{};
}

} // namespace

bool HandOff(DWORD_PTR instance, HDRVR driver, UINT message, LPARAM first, LPARAM second,
             LRESULT& result) {
    if (message == DRV_LOAD && replaced.entry == nullptr && !DiscChosen()) LoadReplaced();
    if (replaced.entry == nullptr) return false;
    result = replaced.entry(instance, driver, message, first, second);
    if (message == DRV_FREE || (message == DRV_LOAD && result == 0)) FreeReplaced();
    return true;
}

} // namespace pelavocd
