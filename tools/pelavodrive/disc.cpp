#include "tools/pelavodrive/disc.h"

#include <windows.h>

#include "cddrive/environment.h"
#include "cddrive/rip/image.h"
#include "cddrive/utf16.h"
#include "tools/pelavodrive/installation.h"
#include "tools/pelavodrive/registry.h"
#include "tools/pelavodrive/say.h"

namespace pelavodrive {
namespace {

using namespace pelavocd;

// An eject of a drive never used makes no key.
LONG SetUserDisc(const std::string& path) {
    if (path.empty()) return DeleteValue(HKEY_CURRENT_USER, kUserDriveKey, kDiscValue, 0);
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, cddrive::Utf16Of(kUserDriveKey).c_str(), 0,
                                  nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    RegCloseKey(key);
    return WriteValue(HKEY_CURRENT_USER, kUserDriveKey, kDiscValue, 0, TextValue(path));
}

// The settings of a test or a launcher, which the driver takes before the
// user's disc.
void ShowEnvironment(const wchar_t* name) {
    const std::string value = cddrive::Environment(name);
    if (!value.empty())
        Say(cddrive::Utf8Of(name) + "=" + value + " is set here: it wins over the inserted disc");
}

std::string FullPath(const std::string& typed) {
    const std::wstring wide = cddrive::Utf16Of(typed);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return "";
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return "";
    full.resize(length);
    return cddrive::Utf8Of(full);
}

} // namespace

void ShowDiscSettings() {
    ShowEnvironment(L"PELAVO_VDRIVE_IMAGE");
    ShowEnvironment(L"PELAVO_VDRIVE_DISC");
}

DiscCheck CheckDisc(const std::string& path) {
    DiscCheck check;
    std::vector<cddrive::ImageMessage> messages;
    std::unique_ptr<cddrive::Image> image = cddrive::OpenImage(path, messages);
    for (const cddrive::ImageMessage& message : messages)
        check.messages.push_back(cddrive::ToText(message));
    if (!image) return check;
    check.readable = true;
    check.tracks = image->Contents().tracks.size();
    check.title = image->Contents().title;
    return check;
}

// The disc is read here first, so that a rip the drive would refuse is
// refused now, with the reader's reasons, instead of silently in the driver.
int Insert(const std::string& typed) {
    const std::string full = FullPath(typed);
    if (full.empty()) return Fail(typed + ": not a path that can be opened");
    const DiscCheck check = CheckDisc(full);
    for (const std::string& message : check.messages)
        Warn(message);
    if (!check.readable) return Fail(full + ": not inserted (the drive cannot play it)");
    LONG status = SetUserDisc(full);
    if (status != ERROR_SUCCESS)
        return Fail("cannot keep the disc setting: " + SystemError(static_cast<DWORD>(status)));
    Say("inserted " + full + ": " + std::to_string(check.tracks) + " track(s)" +
        (check.title.empty() ? "" : ", " + check.title));
    if (!Registered())
        Warn("pelavodrive: the drive is not installed, so no program can open it yet: run "
             "pelavodrive install (as administrator)");
    ShowDiscSettings();
    return 0;
}

int Eject() {
    LONG status = SetUserDisc("");
    if (status != ERROR_SUCCESS)
        return Fail("cannot take the disc out: " + SystemError(static_cast<DWORD>(status)));
    Say("ejected");
    return 0;
}

} // namespace pelavodrive
