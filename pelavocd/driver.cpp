// A virtual CD drive as an MCI driver for the device type "cdaudio", so a
// program can play a disc on a machine with no drive: under Wine, or on
// Windows (README.md says how to register it there). The drive is the same
// model simwin answers with; this file maps the driver messages and the MCI
// records onto its requests, keeps the drive on the clock of what is heard
// (clock.h) and has the sound worker (sound.h) play what the drive plays.
// Every request goes to a log as one JSON line, as the model renders it,
// stamped with the process's own clock; what the sound has to say (no device,
// a device lost) goes there too, as a line with a "note".
//
// Set by the environment of the process that opens the device:
//   PELAVO_VDRIVE_IMAGE  the disc from a rip: a CUE sheet, a lone .wav or .bin
//   PELAVO_VDRIVE_DISC   else the disc as track lengths (cddrive/setup.h); none
//                        without it
//   PELAVO_VDRIVE_FAIL   requests that fail (the same header)
//   PELAVO_VDRIVE_LOG    the file the requests are appended to
//   PELAVO_VDRIVE_WAV    a WAV file that gets every sample the device plays
//   PELAVO_VDRIVE_SOUND  "off": open no audio device, play in silence
// A text that cannot be read makes the driver refuse to load, so the open
// fails instead of playing on a drive the test did not ask for.
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include <map>
#include <memory>
#include <string>

#include "cddrive/cddrive.h"
#include "cddrive/image.h"
#include "cddrive/records.h"
#include "cddrive/setup.h"
#include "pelavocd/clock.h"
#include "pelavocd/sound.h"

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
    pelavocd::DriveClock clock;
    pelavocd::SoundSettings soundSettings;
    pelavocd::Sound* sound = nullptr; // started at the first open
    pelavocd::OrderKind posted = pelavocd::OrderKind::Drop;
    uint32_t playSerial = 0; // the order of the drive's current play
    uint32_t playEnd = 0;    // the frame before which it ends
    bool workerLostSaid = false;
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

// Milliseconds the process has been running: the clock of the log, so log
// times read like simwin's, from the program's start.
uint64_t WallMs() {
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

// The disc from a rip: the drive takes its table of contents and keeps it;
// the sound worker reads its audio.
bool LoadImage(const std::string& path, std::string& error) {
    std::vector<cddrive::ImageMessage> messages;
    std::shared_ptr<cddrive::Image> image = cddrive::OpenImage(path, messages);
    for (const cddrive::ImageMessage& message : messages)
        error += cddrive::ToText(message) + "\n";
    if (!image) return false;
    if (!cddrive::InsertImage(bench->drive, image)) {
        error += path + ": no drive could hold this disc\n";
        return false;
    }
    bench->soundSettings.image = image.get();
    return true;
}

bool LoadSettings(std::string& error) {
    std::string image = Environment("PELAVO_VDRIVE_IMAGE");
    if (!image.empty()) return LoadImage(image, error);
    std::string disc = Environment("PELAVO_VDRIVE_DISC");
    return vdrive::LoadDisc(bench->drive, disc.empty() ? "none" : disc, error);
}

bool SetUp() {
    bench = new Bench;
    StartClock();
    std::string error;
    if (!LoadSettings(error) ||
        !vdrive::AddFaults(bench->drive, Environment("PELAVO_VDRIVE_FAIL"), error)) {
        OutputDebugStringA(("pelavocd: " + error + "\n").c_str());
        return false;
    }
    bench->soundSettings.wavPath = Environment("PELAVO_VDRIVE_WAV");
    bench->soundSettings.device = Environment("PELAVO_VDRIVE_SOUND") != "off";
    std::string log = Environment("PELAVO_VDRIVE_LOG");
    if (!log.empty()) {
        bench->log = CreateFileA(log.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (bench->log == INVALID_HANDLE_VALUE) return false;
    }
    return true;
}

void WriteLine(const std::string& line);
void SoundFigures();

void TearDown() {
    if (!bench) return;
    if (bench->sound != nullptr) {
        SoundFigures();
        pelavocd::StopSound(bench->sound);
    }
    if (bench->log != INVALID_HANDLE_VALUE) CloseHandle(bench->log);
    delete bench;
    bench = nullptr;
}

void WriteLine(const std::string& line) {
    if (bench->log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(bench->log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// A line of the log that is no request; its text has no quotes or backslashes.
void WriteNote(const std::string& text) {
    OutputDebugStringA(("pelavocd: " + text + "\n").c_str());
    WriteLine("{\"ms\": " + std::to_string(WallMs()) + ", \"note\": \"" + text + "\"}\n");
}

// What the bench reads after a run: the sound's underruns and the worker's
// share of a core.
void SoundFigures() {
    uint64_t cpuMs = 0, lifeMs = 0;
    pelavocd::WorkerTimes(bench->sound, cpuMs, lifeMs);
    pelavocd::Report report = pelavocd::Read(bench->sound);
    WriteLine("{\"ms\": " + std::to_string(WallMs()) +
              ", \"note\": \"sound figures\", \"underruns\": " + std::to_string(report.underruns) +
              ", \"worker_cpu_ms\": " + std::to_string(cpuMs) +
              ", \"worker_ms\": " + std::to_string(lifeMs) + "}\n");
}

// Each request on a line of its own, written at once: a reader tailing the
// file sees it while the program plays.
void WriteLog() {
    for (const cddrive::LogEntry& entry : bench->drive.log)
        WriteLine(cddrive::ToJson(entry) + "\n");
    bench->drive.log.clear();
    if (bench->sound == nullptr) return;
    for (std::string note; !(note = pelavocd::TakeNote(bench->sound)).empty();)
        WriteNote(note);
}

// A report older than this comes from a worker that no longer runs.
constexpr DWORD kWorkerSilentMs = 3000;

// The device sounds the drive's current play: its report counts.
bool Audible(const pelavocd::Report& report) {
    if (!report.live) return false;
    if (GetTickCount() - report.beat < kWorkerSilentMs) return true;
    if (!bench->workerLostSaid) WriteNote("the sound worker stopped answering: silence from here");
    bench->workerLostSaid = true;
    return false;
}

// The drive's time now: what the device has played of the current play, or
// the wall clock when nothing is heard.
uint64_t NowMs() {
    pelavocd::Heard heard;
    const cddrive::Drive& drive = bench->drive;
    if (bench->sound != nullptr && drive.motion == cddrive::kModePlay) {
        pelavocd::Report report = pelavocd::Read(bench->sound);
        heard.audible = Audible(report);
        heard.sinceMs = drive.since;
        // An order not yet taken up is a play not yet heard: at its first frame.
        bool current = static_cast<int32_t>(report.serial - bench->playSerial) >= 0;
        heard.frames = current && report.frame > drive.head ? report.frame - drive.head : 0;
    }
    return pelavocd::Tick(bench->clock, WallMs(), heard);
}

bool Halts(const cddrive::Request& request) {
    if (request.message == cddrive::kStop || request.message == cddrive::kPause) return true;
    return request.message == cddrive::kSet && (request.flags & cddrive::kSetDoorOpen) != 0;
}

// Before a request that may stop the sound, the device stops first, so that
// the drive stops at the frame that was heard last.
void HoldFirst(const cddrive::Request& request) {
    if (bench->sound == nullptr || bench->posted != pelavocd::OrderKind::Play || !Halts(request))
        return;
    uint32_t serial = pelavocd::Post(bench->sound, pelavocd::Order{pelavocd::OrderKind::Hold});
    bench->posted = pelavocd::OrderKind::Hold;
    pelavocd::Await(bench->sound, serial, 2000);
}

// Hands the sound worker what the drive now does, when that has changed: a
// new stretch of play (the drive notes one for each play it begins), a
// pause, or an end of playing.
void Follow(uint64_t nowMs) {
    cddrive::Drive& drive = bench->drive;
    bool playing = cddrive::ModeAt(drive, nowMs) == cddrive::kModePlay;
    bool newPlay = playing && !drive.played.empty();
    pelavocd::Order order;
    order.kind = playing                               ? pelavocd::OrderKind::Play
                 : drive.motion == cddrive::kModePause ? pelavocd::OrderKind::Hold
                                                       : pelavocd::OrderKind::Drop;
    if (playing) {
        order.from = cddrive::PositionAt(drive, nowMs);
        order.to = newPlay ? drive.played.back().end : bench->playEnd;
        bench->playEnd = order.to;
    }
    drive.played.clear(); // the driver keeps no history
    if (!newPlay && order.kind == bench->posted) return;
    if (bench->sound == nullptr) return;
    uint32_t serial = pelavocd::Post(bench->sound, order);
    if (playing) bench->playSerial = serial;
    bench->posted = order.kind;
}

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
    if (bench->sound == nullptr) bench->sound = pelavocd::StartSound(bench->soundSettings);
    WriteLog();
    return 0;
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
    Follow(NowMs());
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
