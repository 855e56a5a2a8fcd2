// Regular files only, on the host (POSIX) and on Windows (the C runtime's
// file types, which Wine maps from the host's). Names are UTF-8 on both: on
// Windows they are opened through the wide calls, so that any name a user
// types opens, whatever the ANSI code page holds.
#include "cddrive/rip/regular.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include "cddrive/utf16.h"
#else
#include <unistd.h>
#endif

namespace cddrive {
namespace {

#if defined(_WIN32)
using StatRecord = struct _stat64;
// This Windows set of tests mirrors the POSIX one below, name for name, so that the code after the
// #endif needs no platform test of its own.
bool IsFolder(const StatRecord& info) {
    return (info.st_mode & _S_IFMT) == _S_IFDIR;
}
bool IsFifo(const StatRecord& info) {
    return (info.st_mode & _S_IFMT) == _S_IFIFO;
}
bool IsRegular(const StatRecord& info) {
    return (info.st_mode & _S_IFMT) == _S_IFREG;
}
#else
using StatRecord = struct stat;
bool IsFolder(const StatRecord& info) {
    return S_ISDIR(info.st_mode);
}
bool IsFifo(const StatRecord& info) {
    return S_ISFIFO(info.st_mode);
}
bool IsRegular(const StatRecord& info) {
    return S_ISREG(info.st_mode);
}
#endif

// The order matters only at the end: what is neither regular, folder nor FIFO falls through to the
// last answer. An empty string means a regular file, so callers test for empty before they build a
// message.
std::string KindOf(const StatRecord& info) {
    if (IsRegular(info)) return "";
    if (IsFolder(info)) return "a folder";
    if (IsFifo(info)) return "a named pipe (FIFO)";
    return "a device";
}

// Why a name could not be opened, from the C library's errno.
std::string CannotOpen(int error) {
#ifdef ELOOP
    if (error == ELOOP)
        return "it is a symbolic link in a loop (its links lead back to themselves, never to a "
               "file): point the link at the file itself";
#endif
    return std::string("cannot open the file: ") + std::strerror(error) +
           "; check its name and that it is there";
}

std::string NotAFile(const std::string& kind) {
    return "it is " + kind + ", not a file: name the file of the rip itself";
}

// Which file an open file is: its device and its number there.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t number = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(std::FILE* file, FileIdentity& identity) {
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION info;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.number = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
#else
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return false;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.number = static_cast<uint64_t>(info.st_ino);
#endif
    return true;
}

// The identity of the file a name opens; false when it opens none.
bool IdentityOf(const std::string& path, FileIdentity& identity) {
    std::string problem;
    std::FILE* file = OpenRegularFile(path, problem);
    if (!file) return false;
    const bool known = IdentityOf(file, identity);
    std::fclose(file);
    return known;
}

} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    FileIdentity first, second;
    return IdentityOf(a, first) && IdentityOf(b, second) && first == second;
}

std::string KindOfNonFile(const std::string& path) {
    StatRecord info;
#if defined(_WIN32)
    if (_wstat64(Utf16Of(path).c_str(), &info) != 0) return "";
#else
    if (stat(path.c_str(), &info) != 0) return "";
#endif
    return KindOf(info);
}

std::FILE* OpenRegularFile(const std::string& path, std::string& problem) {
    if (path.find('\0') != std::string::npos) {
        problem = "the name holds a NUL byte, which no file name can: correct the name";
        return nullptr;
    }
#if defined(_WIN32)
    std::FILE* file = _wfopen(Utf16Of(path).c_str(), L"rb");
    if (!file) {
        const std::string kind = KindOfNonFile(path);
        problem = kind.empty() ? CannotOpen(errno) : NotAFile(kind);
        return nullptr;
    }
    StatRecord info;
    if (_fstat64(_fileno(file), &info) != 0 || !IsRegular(info)) {
        std::fclose(file);
        problem = NotAFile(KindOf(info));
        return nullptr;
    }
    return file;
#else
    // Non-blocking, so that a FIFO without a writer does not hold the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = CannotOpen(errno);
        return nullptr;
    }
    StatRecord info;
    if (fstat(fd, &info) != 0 || !IsRegular(info)) {
        close(fd);
        problem = NotAFile(KindOf(info));
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        problem = std::string("cannot read the file: ") + std::strerror(errno);
    }
    return file;
#endif
}

} // namespace cddrive
