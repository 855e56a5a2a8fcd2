// simwin: files over POSIX with Windows sharing rules. Every open, the product's
// and "another program's", is kept with its access and share mode, so a file
// held open for writing elsewhere refuses an open that shares reading only.
// Positions are kept here, not in the descriptor, so a failed seek moves nothing.
#include "simwin/internal.h"
#include "simwin/sim_file.h"
#include "simwin/win_file.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
// The simulation built for Windows (linkcheck.exe): files in binary mode, and
// no FIFOs, sockets or descriptors to keep from children there. Names are
// UTF-8, as linkcheck.exe has them from its wide command line, and open
// through the wide calls.
#include <io.h>

#include "cddrive/utf16.h"
#define O_CLOEXEC O_BINARY
#define O_NONBLOCK 0
#define S_ISSOCK(mode) false
static ssize_t pread(int fd, void* buffer, size_t count, off_t at) {
    if (_lseeki64(fd, at, SEEK_SET) < 0) return -1;
    return _read(fd, buffer, static_cast<unsigned>(count));
}
static int HostOpen(const std::string& path, int flags) {
    return _wopen(cddrive::Utf16Of(path).c_str(), flags);
}
static bool IsDirectory(const std::string& path) {
    struct _stat64 info;
    return _wstat64(cddrive::Utf16Of(path).c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
}
#else
static int HostOpen(const std::string& path, int flags) {
    return open(path.c_str(), flags);
}
static bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
#endif

namespace {

struct OpenFile {
    int fd;
    dev_t device;
    ino_t inode;
    DWORD access; // GENERIC_READ / GENERIC_WRITE bits
    DWORD share;
    bool directory;
    uint64_t position;
    DWORD type; // FILE_TYPE_DISK, _CHAR or _PIPE
};

struct Files {
    std::map<uintptr_t, OpenFile> handles; // the product's
    std::map<int, OpenFile> holds;         // other programs'
    uintptr_t nextHandle = 0x100;
    int nextHold = 1;
    DWORD lastError = 0;
    unsigned failReadIn = 0;
    unsigned reads = 0;
    unsigned seeks = 0;
};

Files files;

constexpr DWORD kAccessBits = GENERIC_READ | GENERIC_WRITE;

OpenFile* FindHandle(HANDLE file) {
    auto it = files.handles.find(reinterpret_cast<uintptr_t>(file));
    return it == files.handles.end() ? nullptr : &it->second;
}

// Windows paths use backslashes; the host's use slashes.
std::string HostPath(const char* path) {
    std::string host(path);
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

// A missing file is FILE_NOT_FOUND when its folder exists, else PATH_NOT_FOUND.
DWORD MissingError(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return IsDirectory(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD OpenError(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        return MissingError(path);
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// Two opens of one file agree when each one's share mode allows the other's access.
bool Compatible(const OpenFile& held, DWORD access, DWORD share) {
    if ((access & GENERIC_READ) && !(held.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(held.share & FILE_SHARE_WRITE)) return false;
    if ((held.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((held.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
}

bool SharingAllows(const OpenFile& candidate) {
    auto allows = [&](const OpenFile& held) {
        return held.device != candidate.device || held.inode != candidate.inode ||
               Compatible(held, candidate.access, candidate.share);
    };
    for (const auto& [handle, held] : files.handles)
        if (!allows(held)) return false;
    for (const auto& [hold, held] : files.holds)
        if (!allows(held)) return false;
    return true;
}

// Without O_NONBLOCK, opening a FIFO that no one writes would hang the test.
int OpenFlags(DWORD access) {
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    return ((read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY) | O_NONBLOCK;
}

DWORD TypeOf(mode_t mode) {
    if (S_ISCHR(mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_DISK;
}

// Opens an existing file under the sharing rules; 0 or the platform's error code.
DWORD OpenExisting(const char* path, DWORD access, DWORD share, DWORD flags, OpenFile& out) {
    if (path == nullptr || *path == '\0') return ERROR_PATH_NOT_FOUND;
    std::string host = HostPath(path);
    int fd = HostOpen(host, OpenFlags(access) | O_CLOEXEC);
    if (fd < 0 && errno == EISDIR) fd = HostOpen(host, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OpenError(errno, host);
    struct stat info;
    fstat(fd, &info);
    out = OpenFile{fd,    info.st_dev,           info.st_ino, access & kAccessBits,
                   share, S_ISDIR(info.st_mode), 0,           TypeOf(info.st_mode)};
    DWORD error = 0;
    // A directory opens only as a directory handle (backup semantics).
    if (out.directory && !(flags & FILE_FLAG_BACKUP_SEMANTICS))
        error = ERROR_ACCESS_DENIED;
    else if (!SharingAllows(out))
        error = ERROR_SHARING_VIOLATION;
    if (error != 0) close(fd);
    return error;
}

bool ReadFails() {
    if (files.failReadIn == 0) return false;
    return --files.failReadIn == 0;
}

DWORD ReadError(int error) {
    return error == EISDIR ? ERROR_INVALID_FUNCTION : ERROR_READ_FAULT;
}

// Reads up to count bytes at the handle's position; false with errno on failure.
bool ReadAt(OpenFile& file, uint8_t* buffer, DWORD count, DWORD& got) {
    got = 0;
    while (got < count) {
        ssize_t n =
            pread(file.fd, buffer + got, count - got, static_cast<off_t>(file.position + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<DWORD>(n);
    }
    file.position += got;
    return true;
}

BOOL Fail(DWORD error) {
    files.lastError = error;
    return FALSE;
}

DWORD SeekFail(DWORD error) {
    files.lastError = error;
    return INVALID_SET_FILE_POINTER;
}

// The distance of a move: the low part alone, or both parts when the high one is given.
int64_t Distance(LONG low, const LONG* high) {
    if (!high) return low;
    uint64_t bits =
        (static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) | static_cast<uint32_t>(low);
    return static_cast<int64_t>(bits);
}

int64_t FileSize(const OpenFile& file) {
    struct stat info;
    return fstat(file.fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

} // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    sim::detail::CountCall("CreateFileA");
    if (creationDisposition != OPEN_EXISTING) {
        files.lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    OpenFile file{};
    DWORD error = OpenExisting(fileName, desiredAccess, shareMode, flagsAndAttributes, file);
    if (error != 0) {
        files.lastError = error;
        return INVALID_HANDLE_VALUE;
    }
    uintptr_t handle = files.nextHandle;
    files.nextHandle += 4;
    files.handles[handle] = file;
    files.lastError = ERROR_SUCCESS;
    return reinterpret_cast<HANDLE>(handle);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
    sim::detail::CountCall("ReadFile");
    ++files.reads;
    if (bytesRead) *bytesRead = 0;
    OpenFile* file = FindHandle(handle);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (!bytesRead) return Fail(ERROR_INVALID_PARAMETER);
    if (!(file->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && bytesToRead > 0) return Fail(ERROR_NOACCESS);
    if (ReadFails()) return Fail(ERROR_READ_FAULT);
    DWORD got = 0;
    if (!ReadAt(*file, static_cast<uint8_t*>(buffer), bytesToRead, got))
        return Fail(ReadError(errno));
    *bytesRead = got;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distanceToMove, PLONG distanceToMoveHigh,
                     DWORD moveMethod) {
    sim::detail::CountCall("SetFilePointer");
    ++files.seeks;
    OpenFile* file = FindHandle(handle);
    if (!file) return SeekFail(ERROR_INVALID_HANDLE);
    int64_t base = 0;
    if (moveMethod == FILE_CURRENT)
        base = static_cast<int64_t>(file->position);
    else if (moveMethod == FILE_END)
        base = FileSize(*file);
    else if (moveMethod != FILE_BEGIN)
        return SeekFail(ERROR_INVALID_PARAMETER);
    int64_t target = base + Distance(distanceToMove, distanceToMoveHigh);
    // A refused move leaves the position where it was.
    if (target < 0) return SeekFail(ERROR_NEGATIVE_SEEK);
    // Without a high part the position must fit the low one.
    if (!distanceToMoveHigh && target >= INT64_C(0xFFFFFFFF))
        return SeekFail(ERROR_INVALID_PARAMETER);
    file->position = static_cast<uint64_t>(target);
    if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(target >> 32);
    files.lastError = NO_ERROR;
    return static_cast<DWORD>(target & 0xFFFFFFFF);
}

DWORD GetFileType(HANDLE handle) {
    sim::detail::CountCall("GetFileType");
    OpenFile* file = FindHandle(handle);
    if (!file) {
        files.lastError = ERROR_INVALID_HANDLE;
        return FILE_TYPE_UNKNOWN;
    }
    files.lastError = NO_ERROR;
    return file->type;
}

DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
    sim::detail::CountCall("GetFileSize");
    OpenFile* file = FindHandle(handle);
    if (!file) {
        files.lastError = ERROR_INVALID_HANDLE;
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(FileSize(*file));
    if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    files.lastError = NO_ERROR;
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL CloseHandle(HANDLE object) {
    sim::detail::CountCall("CloseHandle");
    auto it = files.handles.find(reinterpret_cast<uintptr_t>(object));
    if (it == files.handles.end())
        return sim::detail::CloseSyncHandle(object) ? TRUE : Fail(ERROR_INVALID_HANDLE);
    close(it->second.fd);
    files.handles.erase(it);
    return TRUE;
}

DWORD GetLastError(void) {
    sim::detail::CountCall("GetLastError");
    return files.lastError;
}

void SetLastError(DWORD errorCode) {
    sim::detail::CountCall("SetLastError");
    files.lastError = errorCode;
}

namespace sim {

size_t OpenFileHandles() {
    return files.handles.size();
}

int HoldFile(const char* path, DWORD access, DWORD share) {
    OpenFile file{};
    if (OpenExisting(path, access, share, FILE_FLAG_BACKUP_SEMANTICS, file) != 0) return 0;
    int hold = files.nextHold++;
    files.holds[hold] = file;
    return hold;
}

int HoldFileForWriting(const char* path) {
    return HoldFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

void ReleaseFile(int hold) {
    auto it = files.holds.find(hold);
    if (it == files.holds.end()) return;
    close(it->second.fd);
    files.holds.erase(it);
}

void FailFileRead(unsigned n) {
    files.failReadIn = n;
}
unsigned FileReadCalls() {
    return files.reads;
}
unsigned FileSeekCalls() {
    return files.seeks;
}

} // namespace sim

namespace sim::detail {

void SetError(uint32_t error) {
    files.lastError = error;
}

void ResetFiles() {
    for (auto& [handle, file] : files.handles)
        close(file.fd);
    for (auto& [hold, file] : files.holds)
        close(file.fd);
    files = Files{};
}

} // namespace sim::detail
