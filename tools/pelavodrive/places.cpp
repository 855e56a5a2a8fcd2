#include "tools/pelavodrive/places.h"

#include <windows.h>

#include <cstdio>

#include "cddrive/utf16.h"
#include "pelavocd/notes.h"
#include "tools/pelavodrive/command.h"

namespace pelavodrive {
namespace {

using cddrive::Utf16Of;
using cddrive::Utf8Of;

std::string Folder(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

} // namespace

bool Wow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string PackagedDriver() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return Folder(Utf8Of(self)) + "\\" + pelavocd::kDriverFile;
}

// A 32-bit process asking for the system folder on 64-bit Windows is sent
// to SysWOW64 by the file system, where 32-bit programs load drivers from.
std::string InstalledDriver() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return Utf8Of(folder) + "\\" + pelavocd::kDriverFile;
}

std::string ShownDriver() {
    wchar_t folder[MAX_PATH] = {};
    if (Wow64() && GetSystemWow64DirectoryW(folder, MAX_PATH) > 0)
        return Utf8Of(folder) + "\\" + pelavocd::kDriverFile;
    return InstalledDriver();
}

std::string Shown(const pelavocd::MciKey& key) {
    return ShownKey(key.key, Wow64());
}

std::string ShownProductKey() {
    return ShownKey(pelavocd::kProductKey, Wow64());
}

std::string NotesFile() {
    const std::wstring folder = pelavocd::NotesFolder();
    return folder.empty() ? std::string() : Utf8Of(folder + L"\\" + pelavocd::kNotesFile);
}

std::string FileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* file = _wfopen(Utf16Of(path).c_str(), L"rb")) {
        char chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Utf16Of(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FileVersion(const std::string& path) {
    const std::wstring wide = Utf16Of(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0) return "";
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr || length < sizeof *fixed)
        return "";
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS));
}

} // namespace pelavodrive
