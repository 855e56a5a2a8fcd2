// Environment variables of any length through GetEnvironmentVariableW.
#include "cddrive/environment.h"

#if defined(_WIN32)
#include <windows.h>

#include "cddrive/utf16.h"

namespace cddrive {

namespace {

// Most values fit at the first read.
constexpr DWORD kFirstSize = 256;

} // namespace

// A buffer too small gets the size the value needs, terminator included; a
// value that grew between two reads (another thread set it) is read again at
// its new size. A value is at most 32767 characters, so the sizes tried only
// grow and the loop ends.
bool ReadEnvironment(const wchar_t* name, std::wstring& value) {
    DWORD size = kFirstSize;
    for (;;) {
        value.assign(size, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
        if (length < size) {
            // An empty value reads as 0 characters with no error.
            const bool set = length != 0 || GetLastError() == ERROR_SUCCESS;
            value.resize(set ? length : 0);
            return set;
        }
        size = length;
    }
}

std::string Environment(const wchar_t* name) {
    std::wstring value;
    return ReadEnvironment(name, value) ? Utf8Of(value) : std::string();
}

} // namespace cddrive
#endif
