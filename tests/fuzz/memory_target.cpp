// The parser over bytes in memory: every outcome passes the checks, a second
// parse of the same stream from wherever the first left it gives the same, and
// running out of memory at any allocation gives code 6 with nothing left over.
#include "tests/fuzz/support.h"

#include "linkfile/memorystream.h"

namespace {

unsigned allocationsMade = 0;
unsigned failingAllocation = 0; // 0: none fails

void* CountingAllocator(size_t bytes) {
    if (++allocationsMade == failingAllocation) return nullptr;
    return AllocateRecord(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto length = static_cast<uint32_t>(size);
    MemoryStream stream(data, length);
    allocationsMade = 0;
    failingAllocation = 0;
    fuzz::Parsed first = fuzz::ParseAndCheck(&stream, data, size, CountingAllocator);
    const unsigned needed = allocationsMade;
    fuzz::RequireSame("a second parse of the same stream", first.outcome,
                      fuzz::ParseAndCheck(&stream, data, size).outcome);

    // One allocation of the parse fails, picked by the input so that the
    // fuzzer reaches each of them.
    allocationsMade = 0;
    failingAllocation = 1 + static_cast<unsigned>(size % needed);
    MemoryStream again(data, length);
    fuzz::Parsed starved =
        fuzz::ParseAndCheck(&again, data, size, CountingAllocator, fuzz::Fault::Allocation);
    if (starved.code != LoadNoCommands)
        fuzz::Fail("a failed allocation did not give code 6",
                   "allocation " + std::to_string(failingAllocation) + " of " +
                       std::to_string(needed) + ", code " + std::to_string(starved.code));
    return 0;
}
