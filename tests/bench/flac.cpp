// The renderer of linkcheck --render streaming a 74-minute FLAC image whole
// (one FLAC file of tone content, encoded by the flac tool at its default
// level) into a stream that keeps nothing, against the flac tool decoding the
// same file to /dev/null. Both decode every block and check the MD5
// signature; the ratio is a figure of make bench. The image is made once, in
// a scratch folder, before the benchmarks run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cddrive/rip/image.h"
#include "tests/bench/figures.h"
#include "tests/bench/whole_render.h"
#include "tools/discgen/disc.h"
#include "tools/linkcheck/render.h"

namespace {

constexpr uint32_t kDiscFrames = 74 * 60 * 75;

std::string folder;

std::string Flac() {
    return folder + "/disc.flac";
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_flac: %s\n", why.c_str());
    std::abort();
}

// The disc as one WAVE file, encoded to FLAC; the WAVE file is removed.
void MakeImage() {
    char pattern[] = "/tmp/pelavo-bench-flac-XXXXXX";
    if (!mkdtemp(pattern)) Fail("cannot make a scratch folder");
    folder = pattern;
    discgen::DiscDesign design;
    design.tracks = {kDiscFrames};
    design.format = discgen::Format::Wave;
    design.content = discgen::Content::Tone;
    design.lone = true;
    std::vector<std::string> written;
    std::string error;
    if (!discgen::WriteDisc(design, folder + "/disc", written, error)) Fail(error);
    const std::string encode = "flac -s -f -o '" + Flac() + "' '" + written[0] + "'";
    if (std::system(encode.c_str()) != 0) Fail(encode + " failed");
    std::filesystem::remove(written[0]);
}

void BM_RenderFlacImage(benchmark::State& state) {
    for (auto _ : state) {
        // Opened anew each time, as a run of linkcheck opens it.
        std::vector<cddrive::ImageMessage> messages;
        std::unique_ptr<cddrive::Image> image = cddrive::OpenImage(Flac(), messages);
        if (!image) return state.SkipWithError("the generated FLAC image is refused");
        std::string error;
        const uint64_t written = RenderWhole(*image, kDiscFrames, error);
        if (written == 0) return state.SkipWithError(error.c_str());
        image->TakeWarnings(messages);
        if (!messages.empty()) return state.SkipWithError(ToText(messages[0]).c_str());
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_RenderFlacImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlacToolDecode(benchmark::State& state) {
    const std::string decode = "flac -d -c -s '" + Flac() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(decode.c_str()) != 0) return state.SkipWithError("flac -d failed");
}
BENCHMARK(BM_FlacToolDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    MakeImage();
    int status = RunWithFigures(argc, argv,
                                {{"renderer over a 74-min FLAC image / flac -d of it",
                                  "BM_RenderFlacImage / BM_FlacToolDecode <= 1.2"}});
    std::filesystem::remove_all(folder);
    return status;
}
