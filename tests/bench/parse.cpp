// ParseLinkFile on 1 MiB of play lines over three streams: the buffered file
// stream, memory, and a stream that makes one platform read per byte and one
// seek per put-back (the plain unbuffered form, kept here as the baseline).
// The two ratios are figures of make bench (at the end).
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"
#include "linkfile/parser.h"
#include "simwin/sim.h"
#include "tests/bench/figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The unbuffered form: every byte is a ReadFile, every put-back a SetFilePointer.
class ByteAtATimeStream : public ByteStream {
  public:
    explicit ByteAtATimeStream(const char* path) : handle(0) {
        FileOpen(path, GENERIC_READ, handle);
    }
    ~ByteAtATimeStream() override {
        if (handle) FileClose(handle);
    }
    int16_t Read(int32_t count, void* buffer) override {
        DWORD got;
        return FileRead(handle, count, buffer, got);
    }
    int16_t Skip(int32_t offset) override {
        return FileSeek(handle, FILE_CURRENT, offset) == INVALID_SET_FILE_POINTER ? -1 : 0;
    }
    int16_t Rewind() override { return FileSeek(handle, FILE_BEGIN, 0) == 0 ? 0 : -1; }

  private:
    HANDLE handle;
};

std::string MakeLinkFile() {
    std::string text = "[cd]\r\nident=755\r\nname=Bench\r\n[commands]\r\n";
    const std::string line = "play 1 0 0 0 2 0 0 0 -- track 1\r\n";
    while (text.size() + line.size() <= (1u << 20))
        text += line;
    return text;
}

const std::string& Text() {
    static const std::string text = MakeLinkFile();
    return text;
}

const std::string& Path() {
    static const std::string path = [] {
        std::string p = "/tmp/bench_parse_" + std::to_string(getpid()) + ".lnk";
        std::ofstream(p, std::ios::binary) << Text();
        return p;
    }();
    return path;
}

// Bytes per parse, for the rate Google Benchmark reports.
void CountBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void ParseOnce(benchmark::State& state, ByteStream* stream) {
    LoadStatus status;
    LinkScript* script = ParseLinkFile(stream, &status);
    if (!script || script->count < 30000) state.SkipWithError("the parse failed");
    ReleaseScript(script);
}

void BM_ParseFileStream(benchmark::State& state) {
    for (auto _ : state) {
        FileStream stream(Path().c_str());
        ParseOnce(state, &stream);
    }
    CountBytes(state);
}

void BM_ParseMemoryStream(benchmark::State& state) {
    for (auto _ : state) {
        MemoryStream stream(Text().data(), static_cast<uint32_t>(Text().size()));
        ParseOnce(state, &stream);
    }
    CountBytes(state);
}

void BM_ParseOneReadPerByte(benchmark::State& state) {
    for (auto _ : state) {
        ByteAtATimeStream stream(Path().c_str());
        ParseOnce(state, &stream);
    }
    CountBytes(state);
}

// The baseline is two orders slower than the others: two parses of it are plenty.
BENCHMARK(BM_ParseFileStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMemoryStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOneReadPerByte)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    int code = RunWithFigures(argc, argv,
                              {{"parse of 1 MiB, file stream against memory",
                                "BM_ParseFileStream / BM_ParseMemoryStream <= 1.5"},
                               {"parse of 1 MiB, one read per byte against the file stream",
                                "BM_ParseOneReadPerByte / BM_ParseFileStream >= 100"}});
    std::remove(Path().c_str());
    return code;
}
