// simwin's files: what CreateFileA, ReadFile, SetFilePointer and CloseHandle
// return and leave in GetLastError, sharing with other programs included.
#include "tests/unit/linkfile/files.h"

#include "platform/platform.h"

namespace {

using linkfile_test::FileTest;

class SimFile : public FileTest {
  protected:
    // OPEN_EXISTING makes a missing file an error instead of creating it. The defaults are a plain
    // read that lets others read but not write.
    HANDLE OpenRead(const std::string& path, DWORD share = FILE_SHARE_READ, DWORD flags = 0) {
        return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    }
    // Reads from the current position and leaves the file at its end. The three-byte chunk forces
    // several calls: "abcdef" takes reads of 3, 3 and 0 bytes. A failed read ends the loop just as
    // the end of the file does, so callers see only what came before it.
    std::string ReadAll(HANDLE file) {
        std::string bytes;
        char chunk[3];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
            bytes.append(chunk, got);
        return bytes;
    }
};

TEST_F(SimFile, OpenFailuresGiveThePlatformsErrorCodes) {
    std::string file = Write("a.lnk", "x");
    std::string folder = Folder("sub");
    // The code depends on which part of the path fails. A missing last component gives
    // FILE_NOT_FOUND; a parent that is missing, or is itself a file, gives PATH_NOT_FOUND. A
    // folder that exists but is opened without the backup flag gives ACCESS_DENIED.
    struct Case {
        const char* what;
        std::string path;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {"no such file in a folder that exists", dir + "/missing.lnk", 0, ERROR_FILE_NOT_FOUND},
        {"no such file in the current folder", "surely-missing-7f3a.lnk", 0, ERROR_FILE_NOT_FOUND},
        {"a folder that does not exist", dir + "/nowhere/a.lnk", 0, ERROR_PATH_NOT_FOUND},
        {"a file used as a folder", file + "/a.lnk", 0, ERROR_PATH_NOT_FOUND},
        {"the empty path", "", 0, ERROR_PATH_NOT_FOUND},
        {"a folder opened as a file", folder, 0, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a code left by the row before cannot pass for this row's.
        SetLastError(0);
        EXPECT_EQ(OpenRead(c.path, FILE_SHARE_READ, c.flags), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Windows opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. The handle is real and must
    // be closed, yet it has no bytes to read.
    HANDLE dirHandle = OpenRead(folder, FILE_SHARE_READ, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(dirHandle, INVALID_HANDLE_VALUE) << "a folder opens as a folder";
    char byte;
    // Starts at 7 so that the 0 checked below must have been written by the failed read.
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(dirHandle, &byte, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_TRUE(CloseHandle(dirHandle));
}

TEST_F(SimFile, SharingFollowsBothOpensAccessAndShareModes) {
    std::string path = Write("a.lnk", "abc");
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // An open passes only if each side's share mode allows the other side's access. In the first
    // row the holder shares everything, but our SR does not allow its writing, so we are refused;
    // adding SW in the second row lets us in. In the last row our own sharing is wide enough, but
    // the holder's SW leaves out our reading.
    struct Case {
        const char* what;
        DWORD heldAccess, heldShare, access, share;
        bool opens;
    } cases[] = {
        {"an editor writing, we share reading only", W, SR | SW, R, SR, false},
        {"an editor writing, we share writing too", W, SR | SW, R, SR | SW, true},
        {"a reader sharing reading", R, SR, R, SR, true},
        {"a reader sharing nothing", R, 0, R, SR | SW, false},
        {"a reader sharing reading, we want to write", R, SR, R | W, SR | SW, false},
        {"a writer that lets nobody read", W, SW, R, SR | SW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int hold = sim::HoldFile(path.c_str(), c.heldAccess, c.heldShare);
        ASSERT_NE(hold, 0);
        HANDLE file = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        // Both the handle and the hold must go before the next row. The third row's reader, left
        // open, would stand in the way of the fourth row's holder, which shares nothing.
        if (file != INVALID_HANDLE_VALUE)
            EXPECT_TRUE(CloseHandle(file));
        else
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        sim::ReleaseFile(hold);
    }
}

// The sharing rule seen from the other side: our handle is open first and the other program comes
// second. A hold of 0 means it was refused.
TEST_F(SimFile, OurReadOnlySharingKeepsWritersOutWhileOpen) {
    std::string path = Write("a.lnk", "abc");
    HANDLE file = OpenRead(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(sim::HoldFileForWriting(path.c_str()), 0);
    // This one gets in because it only reads, which our handle shares, and its own sharing allows
    // our reading.
    int reader = sim::HoldFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(reader, 0);
    sim::ReleaseFile(reader);
    EXPECT_EQ(sim::OpenFileHandles(), 1u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(sim::OpenFileHandles(), 0u);
    // The same request that was refused above; only the closing of our handle has changed.
    int writer = sim::HoldFileForWriting(path.c_str());
    EXPECT_NE(writer, 0);
    sim::ReleaseFile(writer);
}

TEST_F(SimFile, SeeksMoveTheReadPositionAndARefusedOneLeavesIt) {
    HANDLE file = OpenRead(Write("a.lnk", "abcdef"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The rows share one handle, so their order matters: each accepted row reads to the end and
    // leaves the position at 6 for the next. From there -1 gives 5 and reads "f", while -7 would
    // give -1 and is refused. Seeking to 10, past the end, is allowed and reads nothing. Method 7
    // is none of the three origins.
    struct Case {
        LONG distance;
        DWORD method;
        DWORD result;
        DWORD error;       // after a refusal
        const char* after; // what the file reads from the position left
    } cases[] = {
        {2, FILE_BEGIN, 2, 0, "cdef"},
        {-1, FILE_CURRENT, 5, 0, "f"},
        {-7, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, ""},
        {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, ""},
        {-2, FILE_END, 4, 0, "ef"},
        {10, FILE_BEGIN, 10, 0, ""},
        {0, FILE_BEGIN, 0, 0, "abcdef"},
        {0, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " from " << c.method);
        // A move of 0 from FILE_CURRENT changes nothing and returns the position, which is how the
        // test sees that a refused seek left it alone.
        DWORD before = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
        EXPECT_EQ(SetFilePointer(file, c.distance, nullptr, c.method), c.result);
        if (c.result == INVALID_SET_FILE_POINTER) {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), before);
        } else {
            EXPECT_EQ(ReadAll(file), c.after);
        }
    }
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(SimFile, ReadsAtTheEndSucceedEmptyAndClosedHandlesAreInvalid) {
    HANDLE file = OpenRead(Write("a.lnk", "ab"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[4];
    DWORD got = 0;
    // Asking for 4 bytes of a 2-byte file succeeds with 2. At the end the call still succeeds, and
    // only the count of 0 tells a reader to stop.
    EXPECT_TRUE(ReadFile(file, bytes, 4, &got, nullptr));
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(ReadFile(file, bytes, 4, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(sim::OpenFileHandles(), 1u);
    EXPECT_TRUE(CloseHandle(file));
    // The calls run in the order written while the array is being filled, all after the handle was
    // closed; the loop below only checks their stored results.
    struct Call {
        const char* what;
        BOOL ok;
    } calls[] = {
        {"ReadFile", ReadFile(file, bytes, 1, &got, nullptr)},
        {"SetFilePointer",
         SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER},
        {"CloseHandle", CloseHandle(file)},
        {"CloseHandle(0)", CloseHandle(nullptr)},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.ok);
    }
    // Read after all the calls, so this is the code the last of them to set one left behind.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SimFile, AnInjectedReadFailureFailsThatReadOnly) {
    HANDLE file = OpenRead(Write("a.lnk", "abc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Counts reads from here: the first gets 'a', the second fails, and the third gets 'b' because
    // the position stayed at 1. The failed read is still counted among the three calls.
    sim::FailFileRead(2);
    char byte;
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, &byte, 1, &got, nullptr));
    EXPECT_FALSE(ReadFile(file, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
    EXPECT_TRUE(ReadFile(file, &byte, 1, &got, nullptr));
    EXPECT_EQ(byte, 'b') << "the failed read moved nothing";
    EXPECT_EQ(sim::FileReadCalls(), 3u);
    EXPECT_TRUE(CloseHandle(file));
}

} // namespace
