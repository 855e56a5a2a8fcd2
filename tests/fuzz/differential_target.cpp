// One input, four streams: bytes in memory, the buffered file stream, a file
// read one byte per platform read, and the line-counting stream over memory.
// The status and the script must agree byte for byte: how a stream buffers may
// never change an outcome.
#include "tests/fuzz/support.h"

#include "linkfile/countingstream.h"
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto length = static_cast<uint32_t>(size);
    const char* path = fuzz::WriteTempFile(data, size);

    MemoryStream memory(data, length);
    const std::string expected = fuzz::ParseAndCheck(&memory, data, size).outcome;
    {
        FileStream buffered(path);
        fuzz::RequireSame("buffered file against memory", expected,
                          fuzz::ParseAndCheck(&buffered, data, size).outcome);
        fuzz::OneByteFileStream oneByte(path);
        fuzz::RequireSame("one byte per read against memory", expected,
                          fuzz::ParseAndCheck(&oneByte, data, size).outcome);
    }
    fuzz::CheckNoOpenFiles();
    MemoryStream inner(data, length);
    CountingStream counting(inner);
    fuzz::RequireSame("counting stream against memory", expected,
                      fuzz::ParseAndCheck(&counting, data, size).outcome);
    return 0;
}
