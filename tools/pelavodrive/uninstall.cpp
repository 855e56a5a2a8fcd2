// Uninstall: the replaced driver put back where the registration is still
// ours, every key and value of ours taken out (the current user's disc
// too), and the driver file removed.
#include <windows.h>

#include "cddrive/utf16.h"
#include "tools/pelavodrive/command.h"
#include "tools/pelavodrive/installation.h"
#include "tools/pelavodrive/places.h"
#include "tools/pelavodrive/registry.h"
#include "tools/pelavodrive/say.h"
#include "tools/pelavodrive/winecdrom.h"

namespace pelavodrive {
namespace {

using cddrive::Utf16Of;
using namespace pelavocd;

const MciKey kEveryKey[] = {kMci32, kMci};
constexpr char kUserProductKey[] = "Software\\Ostrine Pelavo";

bool AnyTrace() {
    if (KeyExists(HKEY_LOCAL_MACHINE, kProductKey, kView32) ||
        KeyExists(HKEY_CURRENT_USER, kUserProductKey, 0) || FileExists(InstalledDriver()))
        return true;
    for (const MciKey& key : kEveryKey)
        if (NamesDriverFile(ReadText(HKEY_LOCAL_MACHINE, key.key, key.value, kView32), kDriverFile))
            return true;
    return false;
}

// A user without the rights is told before anything changes.
LONG CheckRights() {
    for (const char* key : {kProductKey, kMci32.key, kMci.key}) {
        HKEY opened;
        LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf16Of(key).c_str(), 0,
                                    KEY_SET_VALUE | kView32, &opened);
        if (status == ERROR_SUCCESS) RegCloseKey(opened);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
    }
    return ERROR_SUCCESS;
}

// One key put as it was before install; false when the kept value could not
// go back (it stays kept, for another uninstall).
bool Restore(const MciKey& key, std::vector<std::string>& said) {
    Value current, kept;
    const bool had = ReadValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32, current);
    const bool keeps = ReadValue(HKEY_LOCAL_MACHINE, kProductKey, key.kept, kView32, kept);
    const bool ours = had && NamesDriverFile(TextOf(current), kDriverFile);
    if (ours && keeps) {
        LONG status = WriteValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32, kept);
        if (status != ERROR_SUCCESS) {
            said.push_back("could not put back cdaudio in " + Shown(key) + ": " +
                           SystemError(static_cast<DWORD>(status)));
            return false;
        }
        said.push_back("put back " + TextOf(kept) + " for cdaudio in " + Shown(key));
    } else if (ours) {
        DeleteValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32);
        said.push_back("removed the cdaudio registration from " + Shown(key));
    } else if (had && keeps) {
        said.push_back(Shown(key) + " (" + key.value + ") names " + TextOf(current) +
                       ", registered by another program since: left as it is (" + TextOf(kept) +
                       ", which install replaced, is not put back)");
    }
    DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, key.kept, kView32);
    Value mark;
    if (ReadValue(HKEY_LOCAL_MACHINE, kProductKey, MadeMark(key), kView32, mark)) {
        DeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, key.key, kView32);
        DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, MadeMark(key), kView32);
    }
    return true;
}

// A key that is ours through and through, with everything under it.
void RemoveTree(HKEY root, const char* key, REGSAM view) {
    HKEY opened;
    if (RegOpenKeyExW(root, Utf16Of(key).c_str(), 0, KEY_ALL_ACCESS | view, &opened) !=
        ERROR_SUCCESS)
        return;
    RegDeleteTreeW(opened, nullptr);
    RegCloseKey(opened);
    RegDeleteKeyExW(root, Utf16Of(key).c_str(), view, 0);
}

void RemoveDriver(std::vector<std::string>& said) {
    const std::wstring path = Utf16Of(InstalledDriver());
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (DeleteFileW(path.c_str()))
        said.push_back("removed " + ShownDriver());
    else if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        said.push_back(ShownDriver() + " is in use: it goes at the next restart");
    else
        said.push_back(ShownDriver() + " could not be removed: " + SystemError(GetLastError()));
}

} // namespace

int Uninstall() {
    if (!AnyTrace()) {
        Say("not installed: nothing changed");
        return 0;
    }
    const LONG rights = CheckRights();
    if (rights == ERROR_ACCESS_DENIED)
        return Fail("uninstall needs administrator rights: run it from a command prompt started "
                    "with \"Run as administrator\". Nothing was changed.");
    if (rights != ERROR_SUCCESS)
        return Fail("cannot open the MCI drivers key: " + SystemError(static_cast<DWORD>(rights)) +
                    ". Nothing was changed.");
    std::vector<std::string> said;
    bool restored = true;
    for (const MciKey& key : kEveryKey)
        restored = Restore(key, said) && restored;
    for (const std::string& line : said)
        Say(line);
    if (!restored)
        return Fail("the replaced driver could not be put back: what it was stays kept under " +
                    ShownProductKey() + "; run uninstall again");
    said.clear();
    RemoveWineCdrom(said);
    RemoveTree(HKEY_CURRENT_USER, kUserProductKey, 0);
    RemoveTree(HKEY_LOCAL_MACHINE, kProductKey, kView32);
    RemoveDriver(said);
    for (const std::string& line : said)
        Say(line);
    Say("uninstalled");
    return 0;
}

} // namespace pelavodrive
