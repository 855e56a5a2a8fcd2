// The file primitives and the buffered file stream.
#include "linkfile/filestream.h"

#include <cstring>

DWORD FileOpen(const char* path, DWORD access, HANDLE& handle) {
    handle = CreateFileA(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return 0;
    handle = 0;
    DWORD error = GetLastError();
    // A failure must never read as success, whatever the platform reports.
    return error != 0 ? error : ERROR_INVALID_FUNCTION;
}

int16_t FileRead(HANDLE& handle, int32_t count, void* buffer, DWORD& delivered) {
    delivered = 0;
    if (count <= 0) return 1;
    DWORD got = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(count), &got, nullptr)) return 1;
    delivered = got;
    return got > 0 ? 0 : 1;
}

BOOL FileClose(HANDLE& handle) {
    return CloseHandle(handle);
}

DWORD FileSeek(HANDLE& handle, int16_t method, int32_t distance) {
    return SetFilePointer(handle, distance, nullptr, static_cast<DWORD>(method));
}

// Open's status is 16 bits wide: an error code that does not fit stays nonzero.
static int16_t OpenStatus(DWORD error) {
    if (error == 0) return 0;
    return error <= 0x7FFF ? static_cast<int16_t>(error) : -1;
}

FileStream::FileStream(const char* path_) : handle(0), path(path_), openError(0), fileEnd(0) {
    Forget(0);
    if (Open() != 0) {
        path = nullptr;
        handle = 0;
    }
}

FileStream::~FileStream() {
    if (handle != 0) Close();
}

// Why an open handle is no link file, or 0 with the file's size in `size`:
// anything but a disk file (a device, a pipe, a console) may never answer or
// never end, and a file above the limit is refused unread.
static DWORD LinkFileRefusal(HANDLE handle, uint32_t& size) {
    size = 0;
    if ((GetFileType(handle) & ~DWORD{FILE_TYPE_REMOTE}) != FILE_TYPE_DISK)
        return ERROR_BAD_FILE_TYPE;
    DWORD high = 0;
    DWORD low = GetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return ERROR_READ_FAULT;
    if (high != 0 || low > kMaxLinkFileBytes) return ERROR_FILE_TOO_LARGE;
    size = low;
    return 0;
}

int16_t FileStream::Open() {
    if (handle != 0) Close();
    Forget(0);
    openError = FileOpen(path, GENERIC_READ, handle);
    if (openError == 0) openError = LinkFileRefusal(handle, fileEnd);
    if (openError != 0 && handle != 0) {
        FileClose(handle);
        handle = 0;
    }
    return OpenStatus(openError);
}

int16_t FileStream::Close() {
    if (handle == 0) return 1;
    BOOL closed = FileClose(handle);
    handle = 0;
    Forget(0);
    return closed ? 0 : 1;
}

int16_t FileStream::Read(int32_t count, void* buffer) {
    auto* out = static_cast<unsigned char*>(buffer);
    // The scanner's one-byte read, from the block.
    if (count == 1 && blockPos < blockLength) {
        *out = block[blockPos++];
        return 0;
    }
    if (handle == 0 || count <= 0) return 1;
    int32_t done = 0;
    while (done < count) {
        if (blockPos == blockLength && !Refill()) break;
        int32_t n = count - done < blockLength - blockPos ? count - done : blockLength - blockPos;
        std::memcpy(out + done, block + blockPos, static_cast<size_t>(n));
        blockPos += n;
        done += n;
    }
    return done > 0 ? 0 : 1;
}

int16_t FileStream::Skip(int32_t offset) {
    if (offset == -1 && blockPos > 0) { // the scanner's put-back
        --blockPos;
        return 0;
    }
    if (handle == 0) return -1;
    int64_t target = int64_t{blockPos} + offset;
    if (target >= 0 && target <= blockLength) {
        blockPos = static_cast<int32_t>(target);
        return 0;
    }
    int64_t position = int64_t{blockStart} + target;
    if (position < 0 || position > INT32_MAX) return -1;
    return MoveTo(static_cast<uint32_t>(position)) ? 0 : -1;
}

int16_t FileStream::Rewind() {
    if (handle == 0) return -1;
    if (blockStart == 0) {
        blockPos = 0;
        return 0;
    }
    return MoveTo(0) ? 0 : -1;
}

// The next block, after the last byte delivered so far (kept for a put-back).
// Only called when every byte of the block has been delivered.
bool FileStream::Refill() {
    int32_t keep = blockLength > 0 ? 1 : 0;
    if (keep) block[0] = block[blockLength - 1];
    blockStart += static_cast<uint32_t>(blockLength - keep);
    blockLength = keep;
    blockPos = keep;
    uint32_t at = blockStart + static_cast<uint32_t>(keep);
    uint32_t left = at < fileEnd ? fileEnd - at : 0;
    int32_t want = kBlockSize - keep;
    if (left < static_cast<uint32_t>(want)) want = static_cast<int32_t>(left);
    DWORD got = 0;
    if (FileRead(handle, want, block + keep, got) != 0) return false;
    blockLength += static_cast<int32_t>(got);
    return true;
}

// Moves the file's own position; the block is dropped only when the move succeeds.
bool FileStream::MoveTo(uint32_t position) {
    if (FileSeek(handle, FILE_BEGIN, static_cast<int32_t>(position)) == INVALID_SET_FILE_POINTER)
        return false;
    Forget(position);
    return true;
}

void FileStream::Forget(uint32_t position) {
    blockStart = position;
    blockLength = 0;
    blockPos = 0;
}
