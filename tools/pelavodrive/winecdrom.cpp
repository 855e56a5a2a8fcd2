// The letter is a link that only the host can make: Wine starts a host
// program named by its host path as it starts a Windows one.
#include "tools/pelavodrive/winecdrom.h"

#include <windows.h>

#include <shlobj.h>

#include "cddrive/environment.h"
#include "cddrive/utf16.h"
#include "pelavocd/keys.h"
#include "tools/pelavodrive/command.h"
#include "tools/pelavodrive/say.h"

namespace pelavodrive {
namespace {

using cddrive::Utf16Of;
using cddrive::Utf8Of;

constexpr char kDrivesKey[] = "Software\\Wine\\Drives";
// Wine's mount manager is a 64-bit program in a 64-bit prefix.
constexpr REGSAM kView64 = KEY_WOW64_64KEY;
constexpr char kLetterValue[] = "Wine CD-ROM letter";
constexpr char kFolderValue[] = "Wine CD-ROM folder";
constexpr char kDrivesMadeValue[] = "Wine Drives key made";
constexpr DWORD kLinkWaitMs = 10000;

std::string LinkName(char letter) {
    return std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":";
}

// The host's name of a Windows path (kernel32's wine_get_unix_file_name).
std::string HostPath(const std::string& path) {
    using HostName = char*(CDECL*)(LPCWSTR);
    const auto name = reinterpret_cast<HostName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (name == nullptr) return "";
    char* host = name(Utf16Of(path).c_str());
    if (host == nullptr) return "";
    std::string text = host;
    HeapFree(GetProcessHeap(), 0, host);
    return text;
}

// The prefix's folder on the host: Wine gives every process its Windows
// name as \??\Z:\....
std::string HostPrefix() {
    std::string folder = cddrive::Environment(L"WINECONFIGDIR");
    if (folder.empty()) return "";
    if (folder.rfind("\\??\\", 0) == 0) folder = folder.substr(4);
    return HostPath(folder);
}

bool Quoted(const std::string& word, std::string& out) {
    if (word.find('"') != std::string::npos) return false;
    out += " \"" + word + "\"";
    return true;
}

// Runs a host program and gives it the time to end; Wine gives no exit
// status of a host program, so the caller checks what it did.
bool RunHost(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words)
        if (!Quoted(word, line)) return false;
    std::wstring wide = Utf16Of(line.substr(1));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, kLinkWaitMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::wstring Root(char letter) {
    return std::wstring(1, static_cast<wchar_t>(letter)) + L":\\";
}

bool WaitForLetter(char letter, bool there) {
    for (DWORD waited = 0; waited < kLinkWaitMs; waited += 50) {
        if ((GetDriveTypeW(Root(letter).c_str()) != DRIVE_NO_ROOT_DIR) == there) return true;
        Sleep(50);
    }
    return false;
}

bool HasCdromLetter() {
    const DWORD used = GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if ((used & (1u << (letter - 'A'))) != 0 &&
            GetDriveTypeW(Root(letter).c_str()) == DRIVE_CDROM)
            return true;
        // Named so, though Wine has not read it yet.
        if (ReadText(HKEY_LOCAL_MACHINE, kDrivesKey, LinkName(letter), kView64) == "cdrom")
            return true;
    }
    return false;
}

// An empty folder of the prefix's for the letter to show.
bool MakeFolder(Journal& journal, std::string& folder) {
    wchar_t common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common))) return false;
    folder = Utf8Of(common) + "\\OstrinePelavo-CD";
    if (CreateDirectoryW(Utf16Of(folder).c_str(), nullptr)) {
        journal.undo.push_back([folder] { RemoveDirectoryW(Utf16Of(folder).c_str()); });
        return true;
    }
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

} // namespace

bool MakeWineCdrom(Journal& journal, std::vector<std::string>& said, std::string& problem) {
    if (!pelavocd::UnderWine() || HasCdromLetter()) return true;
    const char letter = FirstFreeLetter(GetLogicalDrives());
    const std::string prefix = HostPrefix();
    std::string folder;
    problem = "cannot make a CD-ROM letter in this Wine prefix";
    if (letter == 0 || prefix.empty() || !MakeFolder(journal, folder)) return false;
    const std::string link = prefix + "/dosdevices/" + LinkName(letter);
    const std::string target = HostPath(folder);
    if (target.empty() || !RunHost({"/bin/ln", "-s", target, link}) || !WaitForLetter(letter, true))
        return false;
    journal.undo.push_back([link, letter] {
        RunHost({"/bin/rm", "-f", link});
        WaitForLetter(letter, false);
    });
    const std::string product = pelavocd::kProductKey;
    if (!KeyExists(HKEY_LOCAL_MACHINE, kDrivesKey, kView64) &&
        SetValue(journal, HKEY_LOCAL_MACHINE, product, kDrivesMadeValue, pelavocd::kView32,
                 TextValue("1")) != ERROR_SUCCESS)
        return false;
    if (SetValue(journal, HKEY_LOCAL_MACHINE, kDrivesKey, LinkName(letter), kView64,
                 TextValue("cdrom")) != ERROR_SUCCESS ||
        SetValue(journal, HKEY_LOCAL_MACHINE, product, kLetterValue, pelavocd::kView32,
                 TextValue(std::string(1, letter))) != ERROR_SUCCESS ||
        SetValue(journal, HKEY_LOCAL_MACHINE, product, kFolderValue, pelavocd::kView32,
                 TextValue(folder)) != ERROR_SUCCESS)
        return false;
    problem.clear();
    said.push_back(std::string("made ") + letter +
                   ": a CD-ROM drive of this prefix, for programs that look for their CD drive "
                   "by its letter (Wine takes its type at its next start: wineserver -k)");
    return true;
}

void RemoveWineCdrom(std::vector<std::string>& said) {
    const std::string product = pelavocd::kProductKey;
    const std::string made = ReadText(HKEY_LOCAL_MACHINE, product, kLetterValue, pelavocd::kView32);
    if (made.size() != 1 || made[0] < 'D' || made[0] > 'Z') return;
    const char letter = made[0];
    const std::string prefix = HostPrefix();
    if (!prefix.empty()) {
        RunHost({"/bin/rm", "-f", prefix + "/dosdevices/" + LinkName(letter)});
        WaitForLetter(letter, false);
    }
    if (ReadText(HKEY_LOCAL_MACHINE, kDrivesKey, LinkName(letter), kView64) == "cdrom")
        DeleteValue(HKEY_LOCAL_MACHINE, kDrivesKey, LinkName(letter), kView64);
    if (!ReadText(HKEY_LOCAL_MACHINE, product, kDrivesMadeValue, pelavocd::kView32).empty())
        DeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, kDrivesKey, kView64);
    const std::string folder =
        ReadText(HKEY_LOCAL_MACHINE, product, kFolderValue, pelavocd::kView32);
    if (!folder.empty()) RemoveDirectoryW(Utf16Of(folder).c_str());
    DeleteValue(HKEY_LOCAL_MACHINE, product, kLetterValue, pelavocd::kView32);
    DeleteValue(HKEY_LOCAL_MACHINE, product, kFolderValue, pelavocd::kView32);
    DeleteValue(HKEY_LOCAL_MACHINE, product, kDrivesMadeValue, pelavocd::kView32);
    said.push_back(std::string("removed the CD-ROM letter ") + letter + ": that install made");
}

} // namespace pelavodrive
