// The renderer of linkcheck --render streaming a 74-minute generated image
// whole (one stretch that plays the disc from its start to its end) into a
// stream that keeps nothing, against reading the image's file once in the
// way cat does (64 KiB reads into nowhere). Both read the same bytes from
// the page cache; the ratio is a figure of make bench. The image is made
// once, in a scratch folder, before the benchmarks run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cddrive/rip/image.h"
#include "tests/bench/figures.h"
#include "tests/bench/whole_render.h"
#include "tools/discgen/disc.h"
#include "tools/linkcheck/render.h"

namespace {

constexpr uint32_t kDiscFrames = 74 * 60 * 75;

std::string folder;

std::string ImagePath() {
    return folder + "/disc";
}

void MakeImage() {
    char pattern[] = "/tmp/pelavo-bench-render-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    discgen::DiscDesign design;
    design.tracks = {kDiscFrames};
    std::vector<std::string> written;
    std::string error;
    if (!discgen::WriteDisc(design, ImagePath(), written, error)) {
        std::fprintf(stderr, "bench_render: %s\n", error.c_str());
        std::abort();
    }
}

void BM_RenderWholeImage(benchmark::State& state) {
    std::vector<cddrive::ImageMessage> messages;
    std::unique_ptr<cddrive::Image> image = cddrive::OpenImage(ImagePath() + ".cue", messages);
    if (!image) return state.SkipWithError("the generated image is refused");
    for (auto _ : state) {
        std::string error;
        const uint64_t written = RenderWhole(*image, kDiscFrames, error);
        if (written == 0) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_RenderWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatWholeImage(benchmark::State& state) {
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        FILE* file = std::fopen((ImagePath() + ".bin").c_str(), "rb");
        if (!file) return state.SkipWithError("the generated image cannot be read");
        size_t total = 0;
        for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
            total += got;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_CatWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    MakeImage();
    int status = RunWithFigures(argc, argv,
                                {{"renderer over a 74-min image / reading it once",
                                  "BM_RenderWholeImage / BM_CatWholeImage <= 1.5"}});
    std::filesystem::remove_all(folder);
    return status;
}
