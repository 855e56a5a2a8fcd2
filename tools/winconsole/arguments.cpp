// Arguments through CommandLineToArgvW and wildcards through FindFirstFileW.
#include "tools/winconsole/arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "cddrive/utf16.h"

namespace winconsole {
namespace {

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// The folder part of a pattern, its separator included ("" for none).
std::string FolderPart(const std::string& pattern) {
    const size_t cut = pattern.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
}

std::vector<std::string> Matches(const std::string& pattern) {
    std::vector<std::string> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(cddrive::Utf16Of(pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    const std::string folder = FolderPart(pattern);
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            found.push_back(folder + cddrive::Utf8Of(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i)
        args.push_back(cddrive::Utf8Of(wide[i]));
    LocalFree(wide);
    return args;
}

bool ExpandWildcards(std::vector<std::string>& names, std::string& error) {
    std::vector<std::string> expanded;
    for (const std::string& name : names) {
        if (!HasWildcard(name)) {
            expanded.push_back(name);
            continue;
        }
        const std::vector<std::string> found = Matches(name);
        if (found.empty()) {
            error = name + ": no file matches this name; check the folder and the pattern";
            return false;
        }
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    names = std::move(expanded);
    return true;
}

} // namespace winconsole
