// One input, four streams: bytes in memory, the buffered file stream, a file
// read one byte per platform read, and the line-counting stream over memory.
// The status and the script must agree byte for byte: how a stream buffers may
// never change an outcome. Nor may a watch of the parse (linkcheck's), whose
// events must come in reading order.
#include "tests/fuzz/support.h"

#include "linkfile/countingstream.h"
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"

namespace {

// The command events of a parse: each word and number no earlier in the
// stream than the one before, a record's numbers each once and in order.
struct WatchOrder {
    const CountingStream* stream;
    uint32_t offset = 0;
    int32_t nextIndex = 0;
};

void CheckOrder(void* context, ParseEvent event, int32_t index, int32_t found) {
    WatchOrder& order = *static_cast<WatchOrder*>(context);
    if (event != ParsedWord && event != ParsedNumber) return; // the [cd] values come after rewinds
    const uint32_t offset = order.stream->Place().offset;
    if (offset < order.offset)
        fuzz::Fail("a watch event earlier in the stream than the one before");
    order.offset = offset;
    if (event == ParsedWord) {
        order.nextIndex = 0;
        return;
    }
    if (index < order.nextIndex || index > 7 || (found != 0 && found != 1))
        fuzz::Fail("a number event out of order", std::to_string(index));
    order.nextIndex = index + 1;
}

std::string WatchedOutcome(const uint8_t* data, size_t size) {
    MemoryStream inner(data, static_cast<uint32_t>(size));
    CountingStream counting(inner);
    WatchOrder order{&counting};
    const ParseWatch watch{CheckOrder, &order};
    LoadStatus status = fuzz::FreshStatus();
    LinkScript* script = ParseLinkFile(&counting, &status, AllocateRecord, &watch);
    fuzz::CheckOutcome(data, size, status, script);
    std::string outcome = fuzz::Outcome(status, script);
    ReleaseScript(script);
    return outcome;
}

} // namespace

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
    fuzz::RequireSame("a watched parse against memory", expected, WatchedOutcome(data, size));
    return 0;
}
