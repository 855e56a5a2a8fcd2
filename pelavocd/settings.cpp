// Where the drive's disc and its test settings come from: the environment of
// the process that opens the device, which wins, and else the user's disc in
// the registry (keys.h), as the drive tool inserts it.
//   PELAVO_VDRIVE_IMAGE  the disc from a rip: a CUE sheet, a lone .wav, .bin or .flac
//   PELAVO_VDRIVE_DISC   else the disc as track lengths (cddrive/settings.h)
//   (registry)           else the user's disc, watched while the driver runs,
//                        so that a swap reaches a running program; none without it
//   PELAVO_VDRIVE_FAIL   requests that fail (the same header)
//   PELAVO_VDRIVE_LOG    the file the requests are appended to
//   PELAVO_VDRIVE_WAV    a WAV file that gets every sample the device plays
//   PELAVO_VDRIVE_SOUND  "off": open no audio device, play in silence
//   PELAVO_VDRIVE_LETTER the drive's letter, the element that opens it (D)
// A text that cannot be read makes the driver refuse to load, so the open
// fails instead of playing on a drive the test did not ask for.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"
#include "cddrive/settings.h"
#include "pelavocd/bench.h"
#include "pelavocd/keys.h"

namespace pelavocd {

Bench* bench = nullptr;

namespace {

// The longest the program's close waits for the sound worker.
constexpr uint32_t kStopWaitMs = 150;

// A setting of any length (a long image path is no setting cut off).
std::string Environment(const char* name) {
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return "";
    std::string value(size, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), size);
    if (length == 0 || length >= size) return "";
    value.resize(length);
    return value;
}

uint64_t FileTimeMs(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 10000;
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
    bench->soundSettings.image = image;
    return true;
}

// Asks to be told of the next change of the user's disc; the key is made
// when the user has none yet, so that an insert after the start is seen.
void WatchUserDisc() {
    if (bench->discKey == nullptr && RegCreateKeyExA(HKEY_CURRENT_USER, kUserDriveKey, 0, nullptr,
                                                     0, KEY_QUERY_VALUE | KEY_NOTIFY, nullptr,
                                                     &bench->discKey, nullptr) != ERROR_SUCCESS) {
        bench->discKey = nullptr;
        return;
    }
    if (bench->discChanged == nullptr)
        bench->discChanged = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (bench->discChanged == nullptr) return;
    ResetEvent(bench->discChanged);
    RegNotifyChangeKeyValue(bench->discKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, bench->discChanged,
                            TRUE);
}

// The user's disc, or none: a disc that cannot be read leaves the drive
// empty, as a disc the drive cannot read would (the reason in the log).
void LoadUserDisc(const std::string& path) {
    bench->discPath = path;
    std::string error;
    if (!path.empty() && LoadImage(path, error)) return;
    cddrive::RemoveDisc(bench->drive);
    bench->soundSettings.image = nullptr;
    if (!path.empty())
        TellUser("the disc " + path + " cannot be read; the drive is empty:\n" + error);
}

bool LoadSettings(std::string& error) {
    std::string image = Environment("PELAVO_VDRIVE_IMAGE");
    if (!image.empty()) return LoadImage(image, error);
    std::string disc = Environment("PELAVO_VDRIVE_DISC");
    if (!disc.empty()) return vdrive::LoadDisc(bench->drive, disc, error);
    bench->watched = true;
    WatchUserDisc();
    LoadUserDisc(UserDisc());
    return true;
}

} // namespace

bool DiscChosen() {
    return !Environment("PELAVO_VDRIVE_IMAGE").empty() ||
           !Environment("PELAVO_VDRIVE_DISC").empty() || !UserDisc().empty();
}

// A swap as a person makes it: the sound ends, the old disc comes out and
// the new one goes in (the drive stops, its door closed), and the sound
// starts again on it: a worker reads the disc it was started with.
void FollowUserDisc() {
    if (!bench->watched || bench->discChanged == nullptr ||
        WaitForSingleObject(bench->discChanged, 0) != WAIT_OBJECT_0)
        return;
    WatchUserDisc();
    std::string path = UserDisc();
    if (path == bench->discPath) return;
    bool sounding = bench->sound != nullptr;
    // One held up in the device ends on its own, keeping the old disc till then.
    if (sounding) StopSound(bench->sound, kStopWaitMs);
    bench->sound = nullptr;
    bench->posted = OrderKind::Drop;
    LoadUserDisc(path);
    WriteNote(path.empty() ? "the user's disc was taken out" : "the user's disc was changed");
    if (sounding) bench->sound = StartSound(bench->soundSettings);
}

uint64_t WallMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now.QuadPart - bench->origin.QuadPart);
    return bench->originMs + ticks * 1000 / static_cast<uint64_t>(bench->frequency.QuadPart);
}

bool SetUp() {
    bench = new Bench;
    StartClock();
    std::string error;
    if (!LoadSettings(error) ||
        !vdrive::AddFaults(bench->drive, Environment("PELAVO_VDRIVE_FAIL"), error)) {
        TellUser("the drive refused its settings, so no program can open it:\n" + error);
        return false;
    }
    bench->soundSettings.wavPath = Environment("PELAVO_VDRIVE_WAV");
    bench->soundSettings.device = Environment("PELAVO_VDRIVE_SOUND") != "off";
    std::string letter = Environment("PELAVO_VDRIVE_LETTER");
    if (!letter.empty()) bench->drive.letter = letter[0];
    std::string log = Environment("PELAVO_VDRIVE_LOG");
    if (!log.empty()) {
        bench->log = CreateFileA(log.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (bench->log == INVALID_HANDLE_VALUE) {
            TellUser("the log PELAVO_VDRIVE_LOG=" + log +
                     " cannot be opened, so the drive does not load");
            return false;
        }
    }
    return true;
}

void TearDown() {
    if (!bench) return;
    if (bench->sound != nullptr) {
        SoundFigures();
        // A worker held up in the device ends on its own, with what it reads.
        if (!StopSound(bench->sound, kStopWaitMs))
            WriteNote("the sound worker did not end within 150 ms: it ends on its own");
        bench->sound = nullptr;
    }
    EndRepeats();
    if (bench->log != INVALID_HANDLE_VALUE) CloseHandle(bench->log);
    if (bench->discKey != nullptr) RegCloseKey(bench->discKey);
    if (bench->discChanged != nullptr) CloseHandle(bench->discChanged);
    delete bench;
    bench = nullptr;
}

} // namespace pelavocd
