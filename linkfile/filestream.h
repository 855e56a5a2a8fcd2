// The file stream: the one kind of stream the product reads a link file with,
// and the four thin file primitives it reaches the platform through.
#pragma once

#include <cstdint>

#include "linkfile/bytestream.h"
#include "linkfile/script.h"
#include "platform/platform.h"

// The four thin file primitives. Each takes the handle by reference.
// FileOpen: 0 with the handle stored, or the platform's error code with handle 0.
DWORD FileOpen(const char* path, DWORD access, HANDLE& handle);
// FileRead: 0 when the read succeeded and delivered at least one byte, else 1;
// delivered is how many bytes came (0 on failure).
int16_t FileRead(HANDLE& handle, int32_t count, void* buffer, DWORD& delivered);
// FileClose: nonzero when the handle was closed.
BOOL FileClose(HANDLE& handle);
// FileSeek: the new position, or INVALID_SET_FILE_POINTER when the move is refused.
DWORD FileSeek(HANDLE& handle, int16_t method, int32_t distance);

// An existing file read by its path, open with read sharing only for the
// stream's whole life. It reads the file in blocks; the byte before the read
// position is always kept, so putting a byte back never costs a platform call.
// Only a disk file of at most kMaxLinkFileBytes opens: a device or a pipe may
// never answer or never end. Reading stops at the size the file had when it
// was opened, so a file that grows meanwhile cannot hold the reader.
class FileStream : public ByteStream {
  public:
    // Opens the file; on failure the stream exists closed (handle 0, path null).
    // The path is not copied: the caller keeps it alive as long as the stream.
    explicit FileStream(const char* path);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int16_t Read(int32_t count, void* buffer) override;
    int16_t Open() override;
    int16_t Close() override;
    int16_t Skip(int32_t offset) override;
    int16_t Rewind() override;

    HANDLE handle;    // 0 when no file is open
    const char* path; // null after a failed open
    // Why the latest open failed (the platform's code, ERROR_BAD_FILE_TYPE for
    // no disk file, ERROR_FILE_TOO_LARGE above the limit); 0 when it opened.
    DWORD openError;

    static constexpr int32_t kBlockSize = 4096;

  private:
    bool Refill();
    bool MoveTo(uint32_t position);
    void Forget(uint32_t position);

    uint32_t blockStart; // file position of block[0]
    int32_t blockLength; // bytes held in block
    int32_t blockPos;    // index of the next byte to deliver
    uint32_t fileEnd;    // the file's size when it was opened
    unsigned char block[kBlockSize];
};
