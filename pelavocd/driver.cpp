// A virtual CD drive as an MCI driver for the device type "cdaudio", so a
// program can play a disc on a machine with no drive: under Wine, or on
// Windows (README.md says how to register it there). The drive is the same
// model simwin answers with; this file maps the driver messages and the MCI
// records onto its requests (bench.h has the rest of the driver).
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include "cddrive/cddrive.h"
#include "cddrive/records.h"
#include "pelavocd/bench.h"

using namespace pelavocd;

namespace {

// The command table winmm is to use for us: its own for the device type.
constexpr UINT kNoCustomTable = 0xFFFF;

bool NamesCdAudio(DWORD flags, const MCI_OPEN_PARMSW* open) {
    if ((flags & MCI_OPEN_TYPE_ID) != 0)
        return LOWORD(reinterpret_cast<DWORD_PTR>(open->lpstrDeviceType)) == MCI_DEVTYPE_CD_AUDIO;
    if ((flags & MCI_OPEN_TYPE) == 0 || open->lpstrDeviceType == nullptr) return false;
    return lstrcmpiW(open->lpstrDeviceType, L"cdaudio") == 0;
}

cddrive::Request MakeRequest(uint32_t device, UINT message, LPARAM flags, LPARAM record) {
    cddrive::Request request;
    request.device = device;
    request.message = message;
    request.flags = static_cast<uint32_t>(flags);
    request.hasRecord = record != 0;
    if (record != 0)
        cddrive::ReadRecord<MCI_PLAY_PARMS, MCI_SET_PARMS, MCI_STATUS_PARMS>(
            static_cast<uintptr_t>(record), request);
    return request;
}

// The drive's device behind a driver instance; 0, which the drive knows as
// no device, for an instance that has none open.
uint32_t DeviceOf(DWORD_PTR instance) {
    auto found = bench->devices.find(instance);
    return found != bench->devices.end() ? found->second : 0;
}

LRESULT OpenDevice(DWORD_PTR instance, LPARAM flags, LPARAM record) {
    // The program sent its open to no device yet, as it does under simwin.
    cddrive::Request request = MakeRequest(0, MCI_OPEN, flags, 0);
    request.hasRecord = record != 0;
    if (record != 0)
        request.cdAudioType =
            NamesCdAudio(request.flags, reinterpret_cast<MCI_OPEN_PARMSW*>(record));
    cddrive::Reply reply = Send(request);
    if (reply.error != 0) return reply.error;
    bench->devices[instance] = reply.deviceId;
    // The sound starts with the device, so that the audio device is running
    // (on silence) by the first play and none of its first samples is lost.
    if (bench->sound == nullptr) bench->sound = StartSound(bench->soundSettings);
    WriteLog();
    return 0;
}

LRESULT CloseDevice(DWORD_PTR instance, LPARAM flags) {
    cddrive::Reply reply = Send(MakeRequest(DeviceOf(instance), MCI_CLOSE, flags, 0));
    bench->devices.erase(instance);
    return reply.error;
}

// How a status reply reads as text, for programs that use the command
// strings: positions and lengths in MSF or TMSF as colon-parted numbers. The
// high word says so; a caller of mciSendCommand sees only the low word, 0.
LRESULT Shape(DWORD_PTR instance, DWORD_PTR item) {
    if (item != MCI_STATUS_POSITION && item != MCI_STATUS_LENGTH) return 0;
    auto device = bench->drive.devices.find(DeviceOf(instance));
    if (device == bench->drive.devices.end()) return 0;
    uint32_t format = device->second;
    if (format == cddrive::kFormatTmsf && item == MCI_STATUS_POSITION) return MCI_COLONIZED4_RETURN;
    if (format == cddrive::kFormatTmsf || format == cddrive::kFormatMsf)
        return MCI_COLONIZED3_RETURN;
    return 0;
}

LRESULT Command(DWORD_PTR instance, UINT message, LPARAM flags, LPARAM record) {
    cddrive::Reply reply = Send(MakeRequest(DeviceOf(instance), message, flags, record));
    if (reply.error != 0) return reply.error;
    if (message == MCI_PLAY && (flags & MCI_WAIT) != 0) WaitForPlay();
    if (message != MCI_STATUS || record == 0) return 0;
    auto* status = reinterpret_cast<MCI_STATUS_PARMS*>(record);
    if (!reply.resource) {
        status->dwReturn = reply.value;
        return Shape(instance, status->dwItem);
    }
    // A mode is a resource constant: winmm hands the caller its low word.
    WORD mode = static_cast<WORD>(reply.value);
    status->dwReturn = static_cast<DWORD_PTR>(MAKEMCIRESOURCE(mode, mode));
    return MCI_RESOURCE_RETURNED;
}

LRESULT OpenInstance(LPARAM record) {
    if (record == 0) return 1; // a session of the driver, not a device
    auto* open = reinterpret_cast<MCI_OPEN_DRIVER_PARMS*>(record);
    open->wType = MCI_DEVTYPE_CD_AUDIO;
    open->wCustomCommandTable = kNoCustomTable;
    return static_cast<LRESULT>(bench->nextInstance++);
}

} // namespace

extern "C" LRESULT CALLBACK DriverProc(DWORD_PTR instance, HDRVR driver, UINT message, LPARAM first,
                                       LPARAM second) {
    switch (message) {
    case DRV_LOAD:
        TearDown();
        if (SetUp()) return 1;
        TearDown();
        return 0;
    case DRV_FREE:
        TearDown();
        return 1;
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_CLOSE:
        return 1;
    case DRV_OPEN:
        return bench ? OpenInstance(second) : 0;
    case MCI_OPEN_DRIVER:
        return OpenDevice(instance, first, second);
    case MCI_CLOSE_DRIVER:
        return CloseDevice(instance, first);
    default:
        if (message >= DRV_MCI_FIRST && message <= DRV_MCI_LAST && bench)
            return Command(instance, message, first, second);
        return DefDriverProc(instance, driver, message, first, second);
    }
}
