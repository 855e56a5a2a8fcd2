// A sheet's FILE names found on disk, on the host (POSIX) and on Windows.
#include "cddrive/rip/names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace cddrive {
namespace {

bool EqualButCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The folder a sheet's relative names start from, with its separator.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsAbsolute(const std::string& name) {
    return (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
           (name.size() > 2 && name[1] == ':');
}

// Where a FILE line's name is: beside the sheet unless absolute. Sheets made on
// Windows part folders with backslashes.
std::string Resolve(const std::string& sheetPath, const std::string& name) {
    std::string path = IsAbsolute(name) ? name : FolderOf(sheetPath) + name;
#if !defined(_WIN32)
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

// A FILE name that is not on disk but differs from one file beside it only in
// case names that file, with a warning naming both. Windows itself does not
// tell such names apart.
std::string ResolveCase(const std::string& path, std::vector<ImageMessage>& messages) {
#if defined(_WIN32)
    (void)messages;
    return path;
#else
    struct stat info;
    if (stat(path.c_str(), &info) == 0 || errno != ENOENT) return path;
    const std::string folder = FolderOf(path);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return path;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    const std::string name = path.substr(folder.size());
    const std::string found = SameButCase(names, name);
    if (found.empty()) return path;
    messages.push_back(Message(false, folder + found,
                               "no file has this name, and \"" + found +
                                   "\", which differs from it only in case, is taken "
                                   "(correct the FILE line to the name on disk)"));
    return folder + found;
#endif
}

} // namespace

std::string SheetFilePath(const std::string& sheetPath, const std::string& name,
                          std::vector<ImageMessage>& messages) {
    return ResolveCase(Resolve(sheetPath, name), messages);
}

std::string SameButCase(const std::vector<std::string>& names, const std::string& name) {
    std::string found;
    for (const std::string& candidate : names) {
        if (!EqualButCase(candidate, name)) continue;
        if (!found.empty()) return "";
        found = candidate;
    }
    return found;
}

} // namespace cddrive
