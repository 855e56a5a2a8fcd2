// Where the drive lives in the registry, for the driver and the drive tool
// alike: the MCI drivers keys that name the driver of "cdaudio", the value it
// replaced, kept under the product's own key, and the user's disc. Texts are
// UTF-8 here, read through the wide calls.
#pragma once

#include <windows.h>

#include <string>

#include "cddrive/utf16.h"

namespace pelavocd {

inline constexpr char kDriverFile[] = "pelavocd.drv";

// An MCI drivers key (under HKEY_LOCAL_MACHINE, 32-bit view) and its value for
// "cdaudio", with the name under which install keeps what it replaced.
struct MciKey {
    const char* key;
    const char* value;
    const char* kept;
};

// Windows reads MCI32; Wine reads MCI.
inline constexpr MciKey kMci32 = {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI32",
                                  "CDAudio", "Replaced MCI32 CDAudio"};
inline constexpr MciKey kMci = {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI", "cdaudio",
                                "Replaced MCI cdaudio"};

// HKEY_LOCAL_MACHINE (32-bit view): what install replaced; "Installed" (a
// DWORD) says that install made the registration.
inline constexpr char kProductKey[] = "SOFTWARE\\Ostrine Pelavo";
inline constexpr char kInstalledValue[] = "Installed";

// HKEY_CURRENT_USER: the disc in the drive, a path to a sheet or a lone file;
// no value (or an empty one) is no disc.
inline constexpr char kUserDriveKey[] = "Software\\Ostrine Pelavo\\Drive";
inline constexpr char kDiscValue[] = "Disc";

// The 32-bit view of HKEY_LOCAL_MACHINE\SOFTWARE, where 32-bit programs look on
// 64-bit Windows (a 32-bit process gets it anyway; this says so).
inline constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// Under Wine, ntdll has wine_get_version.
inline bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The key the platform reads for the driver of "cdaudio".
inline const MciKey& PlatformKey() {
    return UnderWine() ? kMci : kMci32;
}

// A value of the registry as it is stored: its type and bytes; false when
// the key or the value is not there. Read through the wide calls: text values
// come as UTF-16, so that a name in any script survives the reading.
inline bool ReadWideValue(HKEY root, const std::wstring& key, const std::wstring& value,
                          REGSAM view, DWORD& type, std::string& bytes) {
    HKEY opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    LONG status = RegQueryValueExW(opened, value.c_str(), nullptr, &type, nullptr, &size);
    // It may grow between the two reads: read again with room for the new size.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        bytes.assign(size, '\0');
        status = RegQueryValueExW(opened, value.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(bytes.data()), &size);
        if (status == ERROR_SUCCESS) {
            bytes.resize(size);
            break;
        }
    }
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

// A text value of ReadWideValue's as UTF-8, without its terminating zero.
inline std::string WideText(const std::string& bytes) {
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    bytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
    return cddrive::Utf8Of(text.substr(0, text.find(L'\0')));
}

// A text value (REG_SZ) as UTF-8, without its terminating zero; empty when
// it is not there or is of another type.
inline std::string ReadText(HKEY root, const char* key, const char* value, REGSAM view) {
    DWORD type = REG_NONE;
    std::string bytes;
    if (!ReadWideValue(root, cddrive::Utf16Of(key), cddrive::Utf16Of(value), view, type, bytes) ||
        type != REG_SZ)
        return std::string();
    return WideText(bytes);
}

// The user's disc, as the drive tool inserted it: the path in UTF-8, as the
// rip readers open it, or empty for none. The driver and linkcheck.exe read
// it alike.
inline std::string UserDisc() {
    return ReadText(HKEY_CURRENT_USER, kUserDriveKey, kDiscValue, 0);
}

// The driver that the platform would load for "cdaudio" without this one:
// the value install kept, or under Wine, which reads system.ini's [mci]
// when its key names none, what system.ini names.
inline std::string ReplacedDriver() {
    std::string kept = ReadText(HKEY_LOCAL_MACHINE, kProductKey, PlatformKey().kept, kView32);
    if (!kept.empty() || !UnderWine()) return kept;
    WCHAR file[MAX_PATH] = {};
    GetPrivateProfileStringW(L"mci", L"cdaudio", L"", file, MAX_PATH, L"system.ini");
    return cddrive::Utf8Of(file);
}

} // namespace pelavocd
