// The hand-off of a load of the driver to the driver it replaced, when no
// disc is in the virtual drive (handoff.cpp).
#pragma once

#include <windows.h>

namespace pelavocd {

// True when the message went to the replaced driver, with its answer in
// result: from a DRV_LOAD with no disc chosen to the DRV_FREE of that load.
bool HandOff(DWORD_PTR instance, HDRVR driver, UINT message, LPARAM first, LPARAM second,
             LRESULT& result);

} // namespace pelavocd
