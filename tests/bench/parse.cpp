// ParseLinkFile on 1 MiB of play lines over three streams: the buffered file
// stream, memory, and a stream that makes one platform read per byte and one
// seek per put-back (the plain unbuffered form, kept here as the baseline).
// Prints the two ratios and the nanoseconds per byte after the runs.
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"
#include "linkfile/parser.h"
#include "simwin/sim.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The unbuffered form: every byte is a ReadFile, every put-back a SetFilePointer.
class ByteAtATimeStream : public ByteStream {
public:
    explicit ByteAtATimeStream(const char* path) : handle(0) { FileOpen(path, GENERIC_READ, handle); }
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
    int16_t Rewind() override {
        return FileSeek(handle, FILE_BEGIN, 0) == 0 ? 0 : -1;
    }

private:
    HANDLE handle;
};

std::string MakeLinkFile() {
    std::string text = "[cd]\r\nident=755\r\nname=Bench\r\n[commands]\r\n";
    const std::string line = "play 1 0 0 0 2 0 0 0 -- track 1\r\n";
    while (text.size() + line.size() <= (1u << 20)) text += line;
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

void ParseOnce(benchmark::State& state, ByteStream* stream) {
    LoadStatus status;
    LinkScript* script = ParseLinkFile(stream, &status);
    if (!script || script->count < 30000) state.SkipWithError("the parse failed");
    ReleaseScript(script);
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void BM_ParseFileStream(benchmark::State& state) {
    for (auto _ : state) {
        FileStream stream(Path().c_str());
        ParseOnce(state, &stream);
    }
    Finish(state);
}

void BM_ParseMemoryStream(benchmark::State& state) {
    for (auto _ : state) {
        MemoryStream stream(Text().data(), static_cast<uint32_t>(Text().size()));
        ParseOnce(state, &stream);
    }
    Finish(state);
}

void BM_ParseOneReadPerByte(benchmark::State& state) {
    for (auto _ : state) {
        ByteAtATimeStream stream(Path().c_str());
        ParseOnce(state, &stream);
    }
    Finish(state);
}

// The two fast forms are compared by their medians over several runs; the
// baseline is two orders slower, so two parses of it are plenty.
BENCHMARK(BM_ParseFileStream)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ParseMemoryStream)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ParseOneReadPerByte)->Unit(benchmark::kMillisecond)->Iterations(2);

// Keeps each benchmark's time per parse (the median where there are
// repetitions), to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool single = run.run_type == Run::RT_Iteration, median = run.aggregate_name == "median";
            if (!run.error_occurred && (single || median))
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime() * 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds; // per parse
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(Path().c_str());
    auto& ns = reporter.nanoseconds;
    double file = ns["BM_ParseFileStream"], memory = ns["BM_ParseMemoryStream"];
    double perByte = ns["BM_ParseOneReadPerByte"];
    double bytes = static_cast<double>(Text().size());
    std::printf("\n%u cores, %.0f bytes\n", std::thread::hardware_concurrency(), bytes);
    std::printf("ns per byte: file stream %.2f, memory %.2f, one read per byte %.2f\n",
                file / bytes, memory / bytes, perByte / bytes);
    if (file > 0 && memory > 0 && perByte > 0) {
        std::printf("file stream / memory: %.2fx (goal <= 1.5x)\n", file / memory);
        std::printf("one read per byte / file stream: %.0fx (goal >= 100x)\n", perByte / file);
    }
    benchmark::Shutdown();
    return 0;
}
