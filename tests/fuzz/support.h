// What the fuzz targets share: a parse's outcome as bytes, the checks every
// outcome must pass whatever the input, a stream that reads a file one byte
// per platform read with no buffer, and the temporary file the file-backed
// targets parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "linkfile/bytestream.h"
#include "linkfile/parser.h"
#include "platform/platform.h"

namespace fuzz {

// Stops the run with a message: a broken invariant is a finding, like a crash.
[[noreturn]] void Fail(const char* what, const std::string& detail = "");

// The status a parse starts from: every byte a known pattern, so a field the
// parser should leave alone shows when it was written.
LoadStatus FreshStatus();

// A parse's whole outcome as bytes: the status record, and the script's fields
// and records (without their addresses). Two parses agree when these agree.
std::string Outcome(const LoadStatus& status, const LinkScript* script);

// The checks that hold for every input: a script exactly with code 0, codes and
// details from their sets, discName of the status untouched, the record list
// as long as its count, numbers only where the command takes them, code 6
// exactly when no line begins with the command head. A failed allocation may
// give code 6 with a head; a failed read looks like the end of the file for a
// moment, after which the scan goes on, so it may find a head mid-line too.
enum class Fault { None, Allocation, Read };
void CheckOutcome(const uint8_t* input, size_t size, const LoadStatus& status,
                  const LinkScript* script, Fault fault = Fault::None);

// True when some line of the input begins with "[commands]", in any case.
bool HasCommandsHead(const uint8_t* input, size_t size);

struct Parsed {
    int32_t code;
    std::string outcome; // as Outcome gives it
};

// Parses stream, checks the outcome and releases the script.
Parsed ParseAndCheck(ByteStream* stream, const uint8_t* input, size_t size,
                     RecordAllocator allocate = AllocateRecord, Fault fault = Fault::None);

// Stops the run when two outcomes differ, saying at which byte.
void RequireSame(const char* what, const std::string& expected, const std::string& actual);

// A file read straight through the file primitives: each Read delivers at most
// one byte with one platform read, each Skip and Rewind is one platform seek.
// No byte is kept anywhere but in the file, so it is the reference a buffered
// stream must agree with.
class OneByteFileStream : public ByteStream {
  public:
    explicit OneByteFileStream(const char* path);
    ~OneByteFileStream() override;
    OneByteFileStream(const OneByteFileStream&) = delete;
    OneByteFileStream& operator=(const OneByteFileStream&) = delete;

    int16_t Read(int32_t count, void* buffer) override;
    int16_t Open() override;
    int16_t Close() override;
    int16_t Skip(int32_t offset) override;
    int16_t Rewind() override;

  private:
    const char* path;
    HANDLE handle;
};

// A file of this process's own in the temporary folder, removed at exit;
// Write replaces its contents and gives its path.
const char* WriteTempFile(const uint8_t* data, size_t size);

// Platform file handles the parse left open must be none.
void CheckNoOpenFiles();

} // namespace fuzz

// The entry every target defines; libFuzzer or the replay driver calls it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
