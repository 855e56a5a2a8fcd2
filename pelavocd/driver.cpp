// A virtual CD drive as an MCI driver for the device type "cdaudio", so the
// real program can play a disc under Wine on a machine with no drive. Test
// only, never shipped. The drive is the same model simwin answers with; this
// file maps the driver messages and the MCI records onto its requests, and
// writes every request to a log as one JSON line, as the model renders it.
//
// Set by the environment of the process that opens the device:
//   PELAVO_VDRIVE_DISC  the disc (cddrive/setup.h); none without it
//   PELAVO_VDRIVE_FAIL  requests that fail (the same header)
//   PELAVO_VDRIVE_LOG   the file the requests are appended to
// A text that cannot be read makes the driver refuse to load, so the open
// fails instead of playing on a drive the test did not ask for.
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include <map>
#include <string>

#include "cddrive/cddrive.h"
#include "cddrive/records.h"
#include "cddrive/setup.h"

namespace {

// The command table winmm is to use for us: its own for the device type.
constexpr UINT kNoCustomTable = 0xFFFF;

// The drive and what it needs, one for the process: each process that opens
// the device has a drive of its own.
struct Bench {
    cddrive::Drive drive;
    HANDLE log = INVALID_HANDLE_VALUE;
    std::map<DWORD_PTR, uint32_t> devices; // driver instance -> the drive's device id
    DWORD_PTR nextInstance = 0x100;
    LARGE_INTEGER frequency{};
    LARGE_INTEGER origin{}; // the counter when the drive was set up
    uint64_t originMs = 0;  // how long the process had run by then
};

Bench* bench = nullptr;

std::string Environment(const char* name) {
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

uint64_t FileTimeMs(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 10000;
}

// Milliseconds the process has been running: the clock of the drive and of
// its log, so log times read like simwin's, from the program's start.
uint64_t NowMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now.QuadPart - bench->origin.QuadPart);
    return bench->originMs + ticks * 1000 / static_cast<uint64_t>(bench->frequency.QuadPart);
}

void StartClock() {
    QueryPerformanceFrequency(&bench->frequency);
    QueryPerformanceCounter(&bench->origin);
    FILETIME created, exited, kernel, user, now;
    GetSystemTimeAsFileTime(&now);
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) &&
        FileTimeMs(now) > FileTimeMs(created))
        bench->originMs = FileTimeMs(now) - FileTimeMs(created);
}

bool SetUp() {
    bench = new Bench;
    StartClock();
    std::string error;
    std::string disc = Environment("PELAVO_VDRIVE_DISC");
    if (!vdrive::LoadDisc(bench->drive, disc.empty() ? "none" : disc, error) ||
        !vdrive::AddFaults(bench->drive, Environment("PELAVO_VDRIVE_FAIL"), error)) {
        OutputDebugStringA(("pelavocd: " + error + "\n").c_str());
        return false;
    }
    std::string log = Environment("PELAVO_VDRIVE_LOG");
    if (!log.empty()) {
        bench->log = CreateFileA(log.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (bench->log == INVALID_HANDLE_VALUE) return false;
    }
    return true;
}

void TearDown() {
    if (!bench) return;
    if (bench->log != INVALID_HANDLE_VALUE) CloseHandle(bench->log);
    delete bench;
    bench = nullptr;
}

// Each request on a line of its own, written at once: a reader tailing the
// file sees it while the program plays.
void WriteLog() {
    for (const cddrive::LogEntry& entry : bench->drive.log) {
        if (bench->log == INVALID_HANDLE_VALUE) break;
        std::string line = cddrive::ToJson(entry) + "\n";
        DWORD written = 0;
        WriteFile(bench->log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    bench->drive.log.clear();
}

cddrive::Reply Send(const cddrive::Request& request) {
    cddrive::Reply reply = cddrive::Send(bench->drive, request, NowMs());
    WriteLog();
    return reply;
}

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
    if (reply.error == 0) bench->devices[instance] = reply.deviceId;
    return reply.error;
}

LRESULT CloseDevice(DWORD_PTR instance, LPARAM flags) {
    cddrive::Reply reply = Send(MakeRequest(DeviceOf(instance), MCI_CLOSE, flags, 0));
    bench->devices.erase(instance);
    return reply.error;
}

// winmm does not block on MCI_WAIT: the driver holds the caller until the
// play is over.
void WaitForPlay() {
    while (cddrive::ModeAt(bench->drive, NowMs()) == cddrive::kModePlay)
        Sleep(5);
}

LRESULT Command(DWORD_PTR instance, UINT message, LPARAM flags, LPARAM record) {
    cddrive::Reply reply = Send(MakeRequest(DeviceOf(instance), message, flags, record));
    if (reply.error != 0) return reply.error;
    if (message == MCI_PLAY && (flags & MCI_WAIT) != 0) WaitForPlay();
    if (message != MCI_STATUS || record == 0) return 0;
    auto* status = reinterpret_cast<MCI_STATUS_PARMS*>(record);
    if (!reply.resource) {
        status->dwReturn = reply.value;
        return 0;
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
