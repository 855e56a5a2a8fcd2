// The parser over the buffered file stream on a temporary file: every outcome
// passes the checks, a second parse of the same stream gives the same, a read
// that fails partway gives an outcome that passes the checks too, and no file
// handle outlives its stream.
#include "tests/fuzz/support.h"

#include "linkfile/filestream.h"
#include "simwin/sim_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::WriteTempFile(data, size);
    {
        FileStream stream(path);
        if (stream.handle == 0) fuzz::Fail("the temporary file did not open", path);
        fuzz::Parsed first = fuzz::ParseAndCheck(&stream, data, size);
        fuzz::RequireSame("a second parse of the same stream", first.outcome,
                          fuzz::ParseAndCheck(&stream, data, size).outcome);
    }
    fuzz::CheckNoOpenFiles();
    {
        // The input picks which platform read fails: for a long file one in the
        // middle, for a short one the first or the one at the end.
        sim::FailFileRead(1 + static_cast<unsigned>(size % 4));
        FileStream stream(path);
        fuzz::ParseAndCheck(&stream, data, size, AllocateRecord, fuzz::Fault::Read);
        sim::FailFileRead(0);
    }
    fuzz::CheckNoOpenFiles();
    return 0;
}
