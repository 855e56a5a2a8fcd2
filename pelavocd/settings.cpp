// Where the drive's disc and its test settings come from: the environment of
// the process that opens the device, which wins, and else the user's disc in
// the registry (keys.h), as the drive tool inserts it.
//   PELAVO_VDRIVE_IMAGE  the disc from a rip: a CUE sheet, a lone .wav, .bin or .flac
//   PELAVO_VDRIVE_DISC   else the disc as track lengths (cddrive/drivetext.h)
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

#include "cddrive/drivetext.h"
#include "cddrive/environment.h"
#include "cddrive/rip/image.h"
#include "cddrive/utf16.h"
#include "pelavocd/state.h"
#include "pelavocd/keys.h"

namespace pelavocd {

namespace {

// The disc from a rip: the drive takes its table of contents and keeps it;
// the sound worker reads its audio.
bool LoadImage(const std::string& path, std::string& error) {
    std::vector<cddrive::ImageMessage> messages;
    std::shared_ptr<cddrive::Image> image = cddrive::OpenImage(path, messages);
    for (const cddrive::ImageMessage& message : messages)
        error += cddrive::ToText(message) + "\n";
    if (!image) return false;
    if (!cddrive::InsertImage(state->drive, image)) {
        error += path + ": no drive could hold this disc\n";
        return false;
    }
    state->soundSettings.image = image;
    return true;
}

// What follows when the user's disc cannot be watched.
constexpr char kUnwatched[] = "an insert or eject reaches the drive at its next load only";

// Asks to be told of the next change of the user's disc; the key is made
// when the user has none yet, so that an insert after the start is seen.
void WatchUserDisc() {
    if (state->discKey == nullptr &&
        RegCreateKeyExW(HKEY_CURRENT_USER, cddrive::Utf16Of(kUserDriveKey).c_str(), 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_NOTIFY, nullptr, &state->discKey,
                        nullptr) != ERROR_SUCCESS) {
        state->discKey = nullptr;
        SayOnce(kSaidWatch, std::string("the user's drive key cannot be opened: ") + kUnwatched);
        return;
    }
    if (state->discChanged == nullptr)
        state->discChanged = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (state->discChanged == nullptr) {
        SayOnce(kSaidWatch, "no event to watch the user's disc (error " +
                                std::to_string(GetLastError()) + "): " + kUnwatched);
        return;
    }
    ResetEvent(state->discChanged);
    LONG status = RegNotifyChangeKeyValue(state->discKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET,
                                          state->discChanged, TRUE);
    if (status == ERROR_SUCCESS) return;
    SayOnce(kSaidWatch, "the user's disc cannot be watched (error " + std::to_string(status) +
                            "): " + kUnwatched);
    // Never set now: the swap is not followed, rather than followed at every look.
    CloseHandle(state->discChanged);
    state->discChanged = nullptr;
}

// The user's disc, or none: a disc that cannot be read leaves the drive
// empty, as a disc the drive cannot read would (the reason in the log).
void LoadUserDisc(const std::string& path) {
    state->discPath = path;
    std::string error;
    if (!path.empty() && LoadImage(path, error)) return;
    cddrive::RemoveDisc(state->drive);
    state->soundSettings.image = nullptr;
    if (!path.empty())
        WriteNote("the disc " + path + " cannot be read; the drive is empty:\n" + error);
}

bool LoadSettings(std::string& error) {
    std::string image = cddrive::Environment(L"PELAVO_VDRIVE_IMAGE");
    if (!image.empty()) return LoadImage(image, error);
    std::string disc = cddrive::Environment(L"PELAVO_VDRIVE_DISC");
    if (!disc.empty()) return vdrive::LoadDisc(state->drive, disc, error);
    state->watched = true;
    WatchUserDisc();
    LoadUserDisc(UserDisc());
    return true;
}

// The first letter of CD-ROM type the system has, so that a program that
// finds its drive by letter opens this one; D when it has none.
char CdRomLetter() {
    for (WCHAR letter = L'A'; letter <= L'Z'; ++letter) {
        const WCHAR root[] = {letter, L':', L'\\', 0};
        if (GetDriveTypeW(root) == DRIVE_CDROM) return static_cast<char>(letter);
    }
    return 'D';
}

} // namespace

bool DiscChosen() {
    return !cddrive::Environment(L"PELAVO_VDRIVE_IMAGE").empty() ||
           !cddrive::Environment(L"PELAVO_VDRIVE_DISC").empty() || !UserDisc().empty();
}

// A swap as a person makes it, as soon as the watcher sees it: the sound
// ends, the old disc comes out and the new one goes in (the drive stops, its
// door closed, a waiting play's notification failed). The sound worker goes
// on with the new disc, so its WAV copy holds the whole session.
void FollowUserDisc() {
    if (!state->watched || state->discChanged == nullptr ||
        WaitForSingleObject(state->discChanged, 0) != WAIT_OBJECT_0)
        return;
    // A load handed to the replaced driver is taken over by an insert; the
    // key is looked at again once no call into it is under way.
    if (state->replaced.entry != nullptr && !UserDisc().empty() && !TakeOver()) return;
    WatchUserDisc();
    std::string path = UserDisc();
    if (path == state->discPath) return;
    DropSound();
    LoadUserDisc(path);
    if (state->sound != nullptr) SetDisc(state->sound, state->soundSettings.image);
    WriteNote(path.empty() ? "the user's disc was taken out" : "the user's disc was changed");
    PostNotices();
}

bool ReadSettings() {
    std::string error;
    if (!LoadSettings(error) ||
        !vdrive::AddFaults(state->drive, cddrive::Environment(L"PELAVO_VDRIVE_FAIL"), error)) {
        TellUser("the drive refused its settings, so no program can open it:\n" + error);
        return false;
    }
    state->soundSettings.wavPath = cddrive::Environment(L"PELAVO_VDRIVE_WAV");
    state->soundSettings.device = cddrive::Environment(L"PELAVO_VDRIVE_SOUND") != "off";
    std::string letter = cddrive::Environment(L"PELAVO_VDRIVE_LETTER");
    state->drive.letter = letter.empty() ? CdRomLetter() : letter[0];
    std::string log = cddrive::Environment(L"PELAVO_VDRIVE_LOG");
    if (!log.empty()) {
        state->log = CreateFileW(cddrive::Utf16Of(log).c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (state->log == INVALID_HANDLE_VALUE) {
            TellUser("the log PELAVO_VDRIVE_LOG=" + log +
                     " cannot be opened, so the drive does not load");
            return false;
        }
    }
    return true;
}

void CloseSettings() {
    if (state->log != INVALID_HANDLE_VALUE) CloseHandle(state->log);
    state->log = INVALID_HANDLE_VALUE;
    if (state->discKey != nullptr) RegCloseKey(state->discKey);
    state->discKey = nullptr;
    if (state->discChanged != nullptr) CloseHandle(state->discChanged);
    state->discChanged = nullptr;
}

} // namespace pelavocd
