// Install: every write checked as it is made and journaled, so that a
// failure undoes them all and the machine is as it was.
#include <windows.h>

#include "cddrive/utf16.h"
#include "pelavo_version.h"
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

// A step that failed: what to say, and the error code behind it.
struct Failure {
    std::string text;
    LONG code = ERROR_SUCCESS;
};

bool Failed(LONG status, const std::string& what, Failure& failure) {
    if (status == ERROR_SUCCESS) return false;
    failure.text = what + ": " + SystemError(static_cast<DWORD>(status));
    failure.code = status;
    return true;
}

// Writes bytes to path through a fresh name beside it, so that a reader
// never meets half a driver.
DWORD PutFile(const std::string& path, const std::string& bytes) {
    const std::wstring fresh = Utf16Of(path + ".new");
    HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    DWORD code = wrote ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(file) && code == ERROR_SUCCESS) code = GetLastError();
    if (code == ERROR_SUCCESS &&
        !MoveFileExW(fresh.c_str(), Utf16Of(path).c_str(), MOVEFILE_REPLACE_EXISTING))
        code = GetLastError();
    if (code != ERROR_SUCCESS) DeleteFileW(fresh.c_str());
    return code;
}

// The driver copied in unless the same file is there; another version is
// told from which to which.
bool CopyDriver(Journal& journal, const std::string& ours, std::vector<std::string>& said,
                Failure& failure) {
    const std::string to = InstalledDriver();
    const bool had = FileExists(to);
    const std::string before = had ? FileBytes(to) : std::string();
    if (had && before == ours) return false;
    const std::string replacing =
        had ? ReplacingText(FileVersion(to), FileVersion(PackagedDriver()), false) : "";
    const DWORD code = PutFile(to, ours);
    if (code != ERROR_SUCCESS) {
        failure.text = "cannot copy the driver to " + ShownDriver() + ": " + SystemError(code) +
                       (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                            ? " (close the programs that use the CD drive, and run as "
                              "administrator)"
                            : "");
        return true;
    }
    journal.undo.push_back([to, had, before] {
        if (had)
            PutFile(to, before);
        else
            DeleteFileW(Utf16Of(to).c_str());
    });
    said.push_back("copied " + std::string(kDriverFile) + " to " + ShownDriver() +
                   (replacing.empty() ? "" : " (" + replacing + ")"));
    return false;
}

// The driver registered in one key; what was there kept the first time.
bool Register(Journal& journal, const MciKey& key, std::vector<std::string>& said,
              Failure& failure) {
    Value current, kept;
    const bool had = ReadValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32, current);
    if (had && NamesDriverFile(TextOf(current), kDriverFile)) return false;
    const bool keeps = ReadValue(HKEY_LOCAL_MACHINE, kProductKey, key.kept, kView32, kept);
    const std::string product = kProductKey;
    if (!KeyExists(HKEY_LOCAL_MACHINE, key.key, kView32)) {
        if (Failed(MakeKey(journal, HKEY_LOCAL_MACHINE, key.key, kView32),
                   "cannot make " + Shown(key), failure) ||
            Failed(SetValue(journal, HKEY_LOCAL_MACHINE, product, MadeMark(key), kView32,
                            TextValue("1")),
                   "cannot write under " + ShownProductKey(), failure))
            return true;
    }
    if (had && !keeps &&
        Failed(SetValue(journal, HKEY_LOCAL_MACHINE, product, key.kept, kView32, current),
               "cannot keep the driver it replaces under " + ShownProductKey(), failure))
        return true;
    if (Failed(SetValue(journal, HKEY_LOCAL_MACHINE, key.key, key.value, kView32,
                        TextValue(kDriverFile)),
               "cannot register the driver in " + Shown(key), failure))
        return true;
    said.push_back("registered " + std::string(kDriverFile) + " for cdaudio in " + Shown(key) +
                   " (" + key.value + ")" + (had ? ", keeping " + TextOf(current) : ""));
    return false;
}

// Every step of an install; false with the failure when one could not be made.
bool InstallSteps(Journal& journal, const std::string& ours, std::vector<std::string>& said,
                  Failure& failure) {
    const std::string product = kProductKey;
    if (Failed(MakeKey(journal, HKEY_LOCAL_MACHINE, product, kView32),
               "cannot make " + ShownProductKey(), failure))
        return false;
    const bool first = !Installed();
    if (CopyDriver(journal, ours, said, failure)) return false;
    for (const MciKey& key : RegisteredKeys())
        if (Register(journal, key, said, failure)) return false;
    if (first) {
        Value one;
        one.type = REG_DWORD;
        one.bytes.assign("\1\0\0\0", 4);
        if (Failed(SetValue(journal, HKEY_LOCAL_MACHINE, product, kInstalledValue, kView32, one),
                   "cannot write under " + ShownProductKey(), failure))
            return false;
    }
    std::string problem;
    if (!MakeWineCdrom(journal, said, problem)) {
        failure.text = problem;
        return false;
    }
    return true;
}

} // namespace

int Install() {
    const std::string from = PackagedDriver();
    const std::string ours = FileBytes(from);
    if (ours.empty())
        return Fail(from + " is missing: run pelavodrive from the folder it was unpacked into. "
                           "Nothing was changed.");
    Journal journal;
    std::vector<std::string> said;
    Failure failure;
    if (!InstallSteps(journal, ours, said, failure)) {
        journal.Undo();
        if (failure.code == ERROR_ACCESS_DENIED)
            return Fail("install needs administrator rights: run it from a command prompt "
                        "started with \"Run as administrator\". Nothing was changed.");
        return Fail(failure.text + ". Nothing was changed.");
    }
    for (const std::string& line : said)
        Say(line);
    if (said.empty()) Say("already installed (version " PELAVO_VERSION "): nothing changed");
    Say("now: pelavodrive insert DISC (a CUE sheet, or a lone .wav, .bin or .flac)");
    return 0;
}

std::string MadeMark(const MciKey& key) {
    return std::string(key.kept) + " (key made)";
}

std::vector<MciKey> RegisteredKeys() {
    if (UnderWine()) return {kMci32, kMci};
    return {kMci32};
}

bool Installed() {
    Value value;
    return ReadValue(HKEY_LOCAL_MACHINE, kProductKey, kInstalledValue, kView32, value);
}

bool Registered() {
    const MciKey& key = PlatformKey();
    return NamesDriverFile(ReadText(HKEY_LOCAL_MACHINE, key.key, key.value, kView32), kDriverFile);
}

} // namespace pelavodrive
