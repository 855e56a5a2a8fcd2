#include "cddrive/wavwriter.h"

#include <algorithm>

#include "cddrive/rip/image.h"
#if defined(_WIN32)
#include "cddrive/utf16.h"
#endif

namespace cddrive {
namespace {

// The RIFF size field counts the header after its first 8 bytes; the
// largest size is the streaming mark.
constexpr uint64_t kMaxDataBytes = kWavStreamingSize - (kWavHeaderBytes - 8) - 1;

// Lowest byte first on any machine: 44100 (0xAC44) is stored as 44 AC 00 00.
void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

void WavHeader(uint8_t* out, uint32_t dataBytes) {
    constexpr uint16_t kChannels = 2, kBits = 16, kBlock = kChannels * kBits / 8;
    std::copy_n("RIFF", 4, out);
    // A real size must not exceed kMaxDataBytes, or adding 36 could reach the streaming mark or
    // wrap.
    Put32(out + 4,
          dataBytes == kWavStreamingSize ? kWavStreamingSize : dataBytes + kWavHeaderBytes - 8);
    std::copy_n("WAVEfmt ", 8, out + 8);
    Put32(out + 16, 16);
    Put16(out + 20, 1); // PCM
    Put16(out + 22, kChannels);
    Put32(out + 24, kSampleRate);
    Put32(out + 28, kSampleRate * kBlock);
    Put16(out + 32, kBlock);
    Put16(out + 34, kBits);
    std::copy_n("data", 4, out + 36);
    Put32(out + 40, dataBytes);
}

namespace {

bool WriteHeader(WavWriter& wav) {
    uint8_t header[kWavHeaderBytes];
    WavHeader(header, static_cast<uint32_t>(wav.bytes < kMaxDataBytes ? wav.bytes : kMaxDataBytes));
    // The file must be left at its end, because AppendWav writes without seeking.
    return std::fseek(wav.file, 0, SEEK_SET) == 0 &&
           std::fwrite(header, 1, sizeof header, wav.file) == sizeof header &&
           std::fseek(wav.file, 0, SEEK_END) == 0 && std::fflush(wav.file) == 0;
}

} // namespace

bool OpenWav(WavWriter& wav, const std::string& path) {
    CloseWav(wav);
#if defined(_WIN32)
    // Names are UTF-8: the wide call opens any name a user types.
    wav.file = _wfopen(Utf16Of(path).c_str(), L"wb");
#else
    wav.file = std::fopen(path.c_str(), "wb");
#endif
    if (wav.file != nullptr && WriteHeader(wav)) return true;
    CloseWav(wav);
    return false;
}

bool AppendWav(WavWriter& wav, const uint8_t* samples, size_t size) {
    if (wav.file == nullptr) return true;
    // An incomplete pair is dropped, not kept for the next call: of 10 bytes, 8 are written.
    size -= size % 4;
    if (std::fwrite(samples, 1, size, wav.file) != size) return false;
    wav.bytes += size;
    return WriteHeader(wav);
}

void CloseWav(WavWriter& wav) {
    if (wav.file != nullptr) std::fclose(wav.file);
    wav.file = nullptr;
    wav.bytes = 0;
}

} // namespace cddrive
