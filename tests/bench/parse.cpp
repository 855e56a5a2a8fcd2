// ParseLinkFile on 1 MiB of play lines over three streams: the buffered file
// stream, memory, and a stream that makes one platform read per byte and one
// seek per put-back (the plain unbuffered form, kept here as the baseline).
// Prints the two ratios and the nanoseconds per byte when it ends.
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"
#include "linkfile/parser.h"
#include "simwin/sim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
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

// The fastest time per parse seen for each stream; the ratios are printed
// when the program ends.
struct Timings {
    double file = 0, memory = 0, perByte = 0; // nanoseconds per parse
    ~Timings() {
        double bytes = static_cast<double>(Text().size());
        std::remove(Path().c_str());
        std::printf("\n%u cores, %.0f bytes\n", std::thread::hardware_concurrency(), bytes);
        std::printf("ns per byte: file stream %.2f, memory %.2f, one read per byte %.2f\n",
                    file / bytes, memory / bytes, perByte / bytes);
        if (file > 0 && memory > 0 && perByte > 0) {
            std::printf("file stream / memory: %.2fx (goal <= 1.5x)\n", file / memory);
            std::printf("one read per byte / file stream: %.0fx (goal >= 100x)\n", perByte / file);
        }
    }
};
Timings timings;

using Clock = std::chrono::steady_clock;

void ParseOnce(benchmark::State& state, ByteStream* stream) {
    LoadStatus status;
    LinkScript* script = ParseLinkFile(stream, &status);
    if (!script || script->count < 30000) state.SkipWithError("the parse failed");
    ReleaseScript(script);
}

void Finish(benchmark::State& state, Clock::time_point start, double& fastest) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
    std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    double perParse = spent.count() / static_cast<double>(state.iterations());
    if (fastest == 0 || perParse < fastest) fastest = perParse;
}

void BM_ParseFileStream(benchmark::State& state) {
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        FileStream stream(Path().c_str());
        ParseOnce(state, &stream);
    }
    Finish(state, start, timings.file);
}

void BM_ParseMemoryStream(benchmark::State& state) {
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        MemoryStream stream(Text().data(), static_cast<uint32_t>(Text().size()));
        ParseOnce(state, &stream);
    }
    Finish(state, start, timings.memory);
}

void BM_ParseOneReadPerByte(benchmark::State& state) {
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        ByteAtATimeStream stream(Path().c_str());
        ParseOnce(state, &stream);
    }
    Finish(state, start, timings.perByte);
}

// The baseline is two orders slower than the others: two parses of it are plenty.
BENCHMARK(BM_ParseFileStream)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ParseMemoryStream)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ParseOneReadPerByte)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
