// The bench's reader of a rip under Wine: reads the whole disc through the
// drive library as the driver's sound worker does (8 frames at a time, in
// order) and prints the time the reading took and the process's peak working
// set, so that the driver's FLAC decoding can be set against `flac -d`.
//   flacread IMAGE   ->  "seconds 12.345\npeak_kib 4567\n"
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "cddrive/rip/image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flacread IMAGE\n");
        return 2;
    }
    std::vector<cddrive::ImageMessage> messages;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::unique_ptr<cddrive::Image> image = cddrive::OpenImage(argv[1], messages);
    if (!image) {
        for (const cddrive::ImageMessage& message : messages)
            std::fprintf(stderr, "%s\n", cddrive::ToText(message).c_str());
        return 1;
    }
    constexpr uint32_t kFrames = 8;
    std::vector<uint8_t> buffer(kFrames * cddrive::kBytesPerFrame);
    const cddrive::Toc& toc = image->Contents();
    std::string error;
    for (uint32_t frame = toc.tracks.front().start; frame < toc.leadout; frame += kFrames) {
        uint32_t count = toc.leadout - frame < kFrames ? toc.leadout - frame : kFrames;
        if (!image->Read(frame, count, buffer.data(), error)) {
            std::fprintf(stderr, "frame %u: %s\n", frame, error.c_str());
            return 1;
        }
    }
    QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("seconds %.3f\npeak_kib %lu\n",
                static_cast<double>(end.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart),
                static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024));
    return 0;
}
