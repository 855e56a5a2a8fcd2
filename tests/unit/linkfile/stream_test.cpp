// Byte streams: the bare stream, the buffered file stream across its block
// boundaries, the memory stream and the line-counting stream, which must all
// move alike.
#include "files.h"

#include "linkfile/countingstream.h"
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using linkfile_test::FileTest;
using linkfile_test::Pattern;

// Runs ops on a stream and writes what each gave: R reads one byte (the byte,
// or ! when none came), U puts one back and W rewinds (0 when done, - refused).
std::string Trace(ByteStream* stream, const std::string& ops) {
    // Gets one character per operation. File bytes and status marks share the string, so test
    // contents should avoid '!', '0' and '-', or a trace could be read two ways.
    std::string trace;
    for (char op : ops) {
        char byte = 0;
        switch (op) {
        case 'R':
            trace += stream->Read(1, &byte) == 0 ? byte : '!';
            break;
        case 'U':
            trace += stream->Skip(-1) == 0 ? '0' : '-';
            break;
        case 'W':
            trace += stream->Rewind() == 0 ? '0' : '-';
            break;
        }
    }
    return trace;
}

enum class Kind { File, Memory, Counting };

// Runs the same operations once for each Kind, so a difference in how the streams move shows up as
// a failure of one kind alone.
class Streams : public FileTest, public ::testing::WithParamInterface<Kind> {
  protected:
    // A stream of the kind under test over bytes.
    ByteStream* Make(const std::string& content) {
        // Kept in a member because the memory stream is given a pointer into it, which has to stay
        // valid after Make returns. The stream returned belongs to the fixture and is good until
        // the next Make or the end of the test.
        bytes = content;
        memory = std::make_unique<MemoryStream>(bytes.data(), static_cast<uint32_t>(bytes.size()));
        switch (GetParam()) {
        case Kind::File:
            path = Write("s.lnk", bytes);
            // The new stream opens the file before the assignment destroys the one from the row
            // before, so for a moment two handles are open on it. That works because both only
            // read and both share reading.
            file = std::make_unique<FileStream>(path.c_str());
            return file.get();
        case Kind::Memory:
            return memory.get();
        case Kind::Counting:
            counting = std::make_unique<CountingStream>(*memory);
            return counting.get();
        }
        return nullptr;
    }
    void TearDown() override {
        // The counting stream was built over the memory stream and so goes first. The file stream
        // is closed before the base fixture's own TearDown runs.
        counting.reset();
        file.reset();
        FileTest::TearDown();
    }
    std::string bytes, path;
    std::unique_ptr<MemoryStream> memory;
    std::unique_ptr<FileStream> file;
    std::unique_ptr<CountingStream> counting;
};

TEST_P(Streams, ReadPutBackAndRewindAgree) {
    // The length is given because a plain literal would end at the NUL and yield just "a".
    const std::string nul("a\0b", 3);
    struct Case {
        const char* what;
        std::string content;
        const char* ops;
        // A std::string, unlike the operations, since one expected trace contains a NUL byte. Each
        // character answers the operation at the same place: "RRRURR" on "ab" gives "ab!0b!", so
        // the failed third read moved nothing and the put-back returns to 'b'.
        std::string trace;
    } cases[] = {
        {"the end gives 1, and goes on giving 1", "ab", "RRRRR", "ab!!!"},
        {"a put-back delivers the same byte again", "abc", "RURRUR", "a0ab0b"},
        {"two put-backs in a row", "abc", "RRUURR", "ab00ab"},
        {"rewind delivers the first byte, whatever was read", "abc", "RRRWR", "abc0a"},
        {"rewind after the end", "ab", "RRRWRR", "ab!0ab"},
        {"an empty stream rewinds and gives nothing", "", "WR", "0!"},
        {"a put-back at the start is refused and moves nothing", "ab", "URR", "-ab"},
        {"a put-back after a failed read at the end", "ab", "RRRURR", "ab!0b!"},
        {"a NUL byte is a byte like any other", nul, "RRRR", nul + "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Trace(Make(c.content), c.ops), c.trace);
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Streams,
                         ::testing::Values(Kind::File, Kind::Memory, Kind::Counting),
                         [](const auto& info) {
                             // Names each instance after its kind; without this the tests would be
                             // told apart by index only.
                             switch (info.param) {
                             case Kind::File:
                                 return "File";
                             case Kind::Memory:
                                 return "Memory";
                             case Kind::Counting:
                                 return "Counting";
                             }
                             return "";
                         });

} // namespace

namespace {

using linkfile_test::FileTest;
using linkfile_test::Pattern;

constexpr int32_t kBlock = FileStream::kBlockSize;

class FileStreams : public FileTest {};

// Reads, puts back and rereads at every offset, so the put-back also falls directly after each
// refill. The first block holds offsets 0 to kBlock - 1; reading offset kBlock fetches the second,
// and the byte must still be there to step back over.
TEST_F(FileStreams, EveryByteComesBackAfterAPutBackAcrossBlocks) {
    const std::string bytes = Pattern(2 * kBlock + 7);
    std::string path = Write("big.lnk", bytes);
    FileStream stream(path.c_str());
    // Taken after the stream is open, so a seek made while opening wouldn't count against the
    // put-backs.
    unsigned seeksBefore = sim::FileSeekCalls();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char first = 0, again = 0;
        ASSERT_EQ(stream.Read(1, &first), 0) << "at " << i;
        ASSERT_EQ(stream.Skip(-1), 0) << "at " << i;
        ASSERT_EQ(stream.Read(1, &again), 0) << "at " << i;
        ASSERT_EQ(first, bytes[i]) << "at " << i;
        ASSERT_EQ(again, bytes[i]) << "at " << i;
    }
    char byte;
    EXPECT_EQ(stream.Read(1, &byte), 1);
    EXPECT_EQ(sim::FileSeekCalls(), seeksBefore) << "a put-back never needs the platform";
    // With kBlock bytes in the first block and kBlock - 1 in the second, 8 of the 2 * kBlock + 7
    // bytes remain for a third read. The bound leaves room for finding the end, yet fails if each
    // byte costs a read.
    EXPECT_LE(sim::FileReadCalls(), 5u) << "the file is read in blocks";
}

// Reads n bytes one at a time, then moves back by `back` and reads one.
TEST_F(FileStreams, MovesBackRightAfterARefillLandOnTheRightByte) {
    const std::string bytes = Pattern(3 * kBlock);
    std::string path = Write("big.lnk", bytes);
    struct Case {
        // Chosen around refills: kBlock + 1 reads one byte of the second block, while kBlock uses
        // up the first without needing the second.
        int32_t readFirst;
        int32_t back;
    } cases[] = {
        {kBlock + 1, 1},          {kBlock + 1, 2},
        {kBlock + 1, 3},          {kBlock, 1},
        {2 * kBlock + 1, 1},      {2 * kBlock + 1, kBlock + 5},
        {kBlock + 1, kBlock + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << c.readFirst << ", back " << c.back);
        // A new stream for each row, so that no buffer from an earlier row can help.
        FileStream stream(path.c_str());
        char byte = 0;
        for (int32_t i = 0; i < c.readFirst; ++i)
            ASSERT_EQ(stream.Read(1, &byte), 0);
        ASSERT_EQ(stream.Skip(-c.back), 0);
        ASSERT_EQ(stream.Read(1, &byte), 0);
        // The position is readFirst - back. For kBlock + 1 and 2 that is kBlock - 1, the last byte
        // of the first block; for kBlock + 1 and kBlock + 1 it is 0, the furthest a move back may
        // go.
        EXPECT_EQ(byte, bytes[static_cast<size_t>(c.readFirst - c.back)]);
        // A second read shows that the stream carries on correctly after the move: in the row that
        // goes back by 3 it delivers the last byte of the first block, and the refilled data has
        // to follow on from there.
        ASSERT_EQ(stream.Read(1, &byte), 0);
        EXPECT_EQ(byte, bytes[static_cast<size_t>(c.readFirst - c.back + 1)])
            << "and on from there";
    }
}

TEST_F(FileStreams, RewindAndLongReadsCrossBlocks) {
    const std::string bytes = Pattern(2 * kBlock + 100);
    std::string path = Write("big.lnk", bytes);
    FileStream stream(path.c_str());
    // Longer than a block, so one Read has to gather bytes from two of them.
    std::string chunk(kBlock + 50, '\0');
    ASSERT_EQ(stream.Read(static_cast<int32_t>(chunk.size()), chunk.data()), 0);
    EXPECT_EQ(chunk, bytes.substr(0, chunk.size()));
    char byte = 0;
    ASSERT_EQ(stream.Read(1, &byte), 0);
    EXPECT_EQ(byte, bytes[chunk.size()]);
    // Asks for more than is left. After kBlock + 51 bytes, kBlock + 49 remain, and Read still
    // gives 0, because its status says only whether something came, not how much.
    std::string rest(2 * kBlock, '\0');
    ASSERT_EQ(stream.Read(static_cast<int32_t>(rest.size()), rest.data()), 0)
        << "a short read is a read";
    // Compares only the part the file could fill; the remainder of the buffer says nothing about
    // the read.
    EXPECT_EQ(rest.substr(0, bytes.size() - chunk.size() - 1), bytes.substr(chunk.size() + 1));
    EXPECT_EQ(stream.Read(1, &byte), 1);
    ASSERT_EQ(stream.Rewind(), 0);
    ASSERT_EQ(stream.Read(1, &byte), 0);
    EXPECT_EQ(byte, bytes[0]);
    // The stream stands at 1 here, so going back by 2 would end at -1.
    EXPECT_EQ(stream.Skip(-2), -1) << "before the start";
    ASSERT_EQ(stream.Read(1, &byte), 0);
    EXPECT_EQ(byte, bytes[1]) << "the refused move moved nothing";
}

TEST_F(FileStreams, AReadErrorInTheMiddleLooksLikeTheEnd) {
    const std::string bytes = Pattern(kBlock + 10);
    FileStream stream(Write("big.lnk", bytes).c_str());
    // Set after the stream is built but before anything is read, so the first block loads normally
    // and the failure hits the refill at offset kBlock.
    sim::FailFileRead(2); // the second block
    char byte = 0;
    for (int32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(stream.Read(1, &byte), 0);
    // The caller gets the same 1 as at the end of the file and can't tell the two apart by the
    // status.
    EXPECT_EQ(stream.Read(1, &byte), 1);
    // The failed refill must not cost the byte before it: the position is still kBlock, and the
    // last byte of the first block can be put back and read again.
    EXPECT_EQ(stream.Skip(-1), 0);
    ASSERT_EQ(stream.Read(1, &byte), 0);
    EXPECT_EQ(byte, bytes[kBlock - 1]);
}

TEST_F(FileStreams, AFileThatDoesNotOpenLeavesAClosedStream) {
    std::string path = Write("held.lnk", "[commands]\r\nwait\r\n");
    // Named like a link file, so it is being a folder that gets it refused and not its name.
    std::string folder = Folder("folder.lnk");
    // Stays in force for all rows and matters to the last one, where a file open for writing
    // conflicts with an open that shares reading only.
    int hold = sim::HoldFileForWriting(path.c_str());
    ASSERT_NE(hold, 0);
    struct Case {
        const char* what;
        std::string path;
        DWORD error; // what FileOpen reports
    } cases[] = {
        {"a path that names nothing", dir + "/missing.lnk", ERROR_FILE_NOT_FOUND},
        {"the empty path", "", ERROR_PATH_NOT_FOUND},
        {"a folder", folder, ERROR_ACCESS_DENIED},
        {"a file held open for writing", path, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null value, so the check below proves that a failed FileOpen sets the
        // handle to null and doesn't just leave it alone.
        HANDLE handle = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(FileOpen(c.path.c_str(), GENERIC_READ, handle), c.error);
        EXPECT_EQ(handle, nullptr);
        auto stream = std::make_unique<FileStream>(c.path.c_str());
        EXPECT_EQ(stream->handle, nullptr);
        EXPECT_EQ(stream->path, nullptr);
        char byte;
        EXPECT_EQ(stream->Read(1, &byte), 1);
        // A closed file stream refuses with -1 where the bare stream gives 1, so callers should
        // test against 0 and not for one particular failure value.
        EXPECT_EQ(stream->Rewind(), -1);
        EXPECT_NE(stream->Skip(-1), 0);
        // Taken right before the destruction, so the comparison covers the destructor alone. With
        // no handle to close, it must not reach the platform.
        uint64_t calls = sim::PlatformCalls();
        stream.reset();
        EXPECT_EQ(sim::PlatformCalls(), calls) << "destroying it calls nothing";
    }
    sim::ReleaseFile(hold);
}

// A device or a pipe may never answer or never end, and a file above the
// limit is no link file: each is closed at once, before a byte is read.
TEST_F(FileStreams, OnlyADiskFileWithinTheLimitOpens) {
    std::string fifo = dir + "/pipe.lnk";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK); // holds the pipe open, with bytes in it
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "[commands]\n", 11), 11);
    // Growing a file with resize_file fills it with zeros, which most file systems store as a
    // hole, so even the file above 4 GiB takes hardly any disk space. The first bytes stay
    // "[commands]", which is why the accepted file later reads '['.
    auto sparse = [&](const char* name, uint64_t size) {
        std::string path = Write(name, "[commands]\nwait\n");
        std::filesystem::resize_file(path, size);
        return path;
    };
    struct Case {
        const char* what;
        std::string path;
        // The size (1ull << 32) + 5 has 5 in its low 32 bits, so a check that looked at those
        // alone would take the file for one of 5 bytes. The limit itself is still accepted; one
        // byte more is not.
        DWORD error; // openError
    } cases[] = {
        {"an endless device", "/dev/zero", ERROR_BAD_FILE_TYPE},
        {"an empty device", "/dev/null", ERROR_BAD_FILE_TYPE},
        {"a pipe held open by its writer", fifo, ERROR_BAD_FILE_TYPE},
        {"a file one byte above the limit", sparse("huge.lnk", kMaxLinkFileBytes + 1ull),
         ERROR_FILE_TOO_LARGE},
        {"a file above 4 GiB", sparse("vast.lnk", (1ull << 32) + 5), ERROR_FILE_TOO_LARGE},
        {"a file of the limit's size", sparse("limit.lnk", kMaxLinkFileBytes), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared per row, so the count starts afresh whatever was read before.
        unsigned reads = sim::FileReadCalls();
        auto stream = std::make_unique<FileStream>(c.path.c_str());
        EXPECT_EQ(stream->openError, c.error);
        EXPECT_EQ(sim::FileReadCalls(), reads) << "opening reads nothing";
        char byte = 0;
        if (c.error != 0) {
            EXPECT_EQ(stream->handle, nullptr);
            EXPECT_EQ(stream->path, nullptr);
            EXPECT_EQ(sim::OpenFileHandles(), 0u) << "closed at once";
            EXPECT_EQ(stream->Read(1, &byte), 1);
            EXPECT_EQ(stream->Rewind(), -1);
        } else {
            EXPECT_NE(stream->handle, nullptr);
            ASSERT_EQ(stream->Read(1, &byte), 0);
            EXPECT_EQ(byte, '[');
        }
    }
    // Closed only after the loop, since the pipe's row needs a writer that is still there.
    close(writer);
}

// What another program writes to the file while it is read is not read: the
// stream ends where the file ended when it was opened, also after a rewind.
// The sizes sit on the block edges, where a bounded read is easiest to get one
// byte wrong: the first block holds kBlock bytes, each later one kBlock - 1
// beside the byte kept for a put-back.
TEST_F(FileStreams, AFileThatGrowsEndsWhereItEndedAtTheOpen) {
    // With the block sizes given above, 2 * kBlock - 1 fills exactly two blocks, its neighbours
    // fall one byte to either side, and kBlock - 1 to kBlock + 1 do the same around the first
    // block.
    const size_t sizes[] = {0,          1,           kBlock - 1,     kBlock,
                            kBlock + 1, kBlock + 10, 2 * kBlock - 2, 2 * kBlock - 1,
                            2 * kBlock};
    for (size_t size : sizes) {
        const std::string bytes = Pattern(size);
        std::string path = Write("growing.lnk", bytes);
        FileStream stream(path.c_str());
        // The temporary writes and closes within this statement, after the open and before the
        // first read. It goes through the C++ library and not the simulated CreateFileA, so the
        // stream's share mode doesn't keep it out.
        std::ofstream(path, std::ios::binary | std::ios::app) << Pattern(3 * kBlock);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(testing::Message() << size << " bytes at the open, "
                                            << (pass == 0 ? "first reading" : "after a rewind"));
            std::string read;
            char byte = 0;
            // The size test ends the loop once a byte too many has arrived, so a stream that ran
            // on into the added data fails the comparison without reading all of it.
            while (stream.Read(1, &byte) == 0 && read.size() <= bytes.size())
                read += byte;
            EXPECT_EQ(read, bytes);
            EXPECT_EQ(stream.Read(1, &byte), 1);
            char block[64];
            EXPECT_EQ(stream.Read(sizeof block, block), 1) << "a long read ends there too";
            // An empty file has no last byte, and calling back() on an empty string is undefined.
            if (size > 0) {
                ASSERT_EQ(stream.Skip(-1), 0);
                ASSERT_EQ(stream.Read(1, &byte), 0);
                EXPECT_EQ(byte, bytes.back()) << "the last byte can still be put back";
            }
            // Prepares the second pass, which shows that the end noted at the open also holds
            // after going back to the start.
            ASSERT_EQ(stream.Rewind(), 0);
        }
    }
}

TEST_F(FileStreams, TheFileStaysOpenSharingReadingOnlyForTheStreamsLife) {
    std::string path = Write("a.lnk", "abc");
    {
        // Held through the base type on purpose: destroying it that way closes the file only if
        // ByteStream's destructor is virtual.
        std::unique_ptr<ByteStream> stream = std::make_unique<FileStream>(path.c_str());
        EXPECT_EQ(sim::OpenFileHandles(), 1u);
        EXPECT_EQ(sim::HoldFileForWriting(path.c_str()), 0) << "no writer while it lives";
        int reader = sim::HoldFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ);
        EXPECT_NE(reader, 0) << "readers are welcome";
        sim::ReleaseFile(reader);
        stream.reset(); // through the base: the file is closed
        EXPECT_EQ(sim::OpenFileHandles(), 0u);
    }
    // Repeats the hold that was refused above, so a success shows that the stream's end released
    // the file.
    int writer = sim::HoldFileForWriting(path.c_str());
    EXPECT_NE(writer, 0);
    sim::ReleaseFile(writer);
}

// The base class answers every operation with 1, so a stream type that leaves one out gets a
// refusal and not a crash.
TEST(BareStream, NeverDeliversAByte) {
    ByteStream stream;
    char byte;
    EXPECT_EQ(stream.Read(1, &byte), 1);
    EXPECT_EQ(stream.Open(), 1);
    EXPECT_EQ(stream.Close(), 1);
    EXPECT_EQ(stream.Skip(-1), 1);
    EXPECT_EQ(stream.Rewind(), 1);
}

// Reads n bytes (n > 0), moves back -n (n < 0), rewinds (kRewind) or moves
// ahead by n (kAhead + n), in turn.
constexpr int kRewind = 1000, kAhead = 2000;

TEST(CountingStreams, KnowTheLineAndColumnOfTheNextByte) {
    const std::string text = "ab\r\ncd\ref\ngh\n\nij";
    struct Case {
        std::vector<int> moves;
        uint32_t line, column, offset;
    } cases[] = {
        {{}, 1, 1, 0},
        {{2}, 1, 3, 2},
        {{3}, 2, 1, 3},         // after the CR of CR LF
        {{4}, 2, 1, 4},         // its LF ends no second line
        {{7}, 3, 1, 7},         // CR alone
        {{10}, 4, 1, 10},       // LF alone
        {{13}, 5, 1, 13},       // an empty line
        {{16}, 6, 3, 16},       // the end
        {{20}, 6, 3, 16},       // reads past the end count nothing
        {{4, -1}, 2, 1, 3},     // back onto the LF
        {{4, -1, -1}, 1, 3, 2}, // and onto the CR
        {{10, -9}, 1, 2, 1},    // further back than it remembers
        {{12, -1, 1, -1, 2}, 5, 1, 13},
        {{1, kAhead + 3}, 2, 1, 4}, // a move ahead reads ahead
        {{5, kRewind, 1}, 1, 2, 1},
        {{2, -3}, 1, 3, 2}, // before the start: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.moves));
        MemoryStream memory(text.data(), static_cast<uint32_t>(text.size()));
        CountingStream stream(memory);
        for (int move : c.moves) {
            // Sized for reads only; the codes and moves back need no buffer and get an empty one.
            std::string bytes(move > 0 && move < kRewind ? move : 0, '\0');
            // The codes are tested before the plain positive case, which would otherwise treat
            // 1000 as a read into an empty buffer. Statuses are ignored here, since some rows
            // include moves that are refused or fall short, and the final place is what counts.
            if (move == kRewind)
                stream.Rewind();
            else if (move > kAhead)
                stream.Skip(move - kAhead);
            else if (move > 0)
                stream.Read(move, bytes.data());
            else
                stream.Skip(move);
        }
        EXPECT_EQ(stream.Line(), c.line);
        EXPECT_EQ(stream.Column(), c.column);
        EXPECT_EQ(stream.Place().offset, c.offset);
        // For {2, -3} this also proves that a refused move changed neither the count nor the
        // stream beneath it: both stay at 2.
        EXPECT_EQ(memory.Position(), c.offset) << "the inner stream stands where the count says";
    }
}

} // namespace
