// A WAV file of CD audio (44.1 kHz, 16-bit, stereo PCM) written as it goes:
// its header says how much it holds after every append, so a reader sees a
// whole file at any moment, and one cut short by a killed process is still
// readable up to its last append.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cddrive {

inline constexpr uint32_t kWavHeaderBytes = 44;
// A data size that a streaming reader takes for "up to the end".
inline constexpr uint32_t kWavStreamingSize = 0xFFFFFFFF;

// The 44-byte RIFF header of CD audio with this many bytes of samples
// (kWavStreamingSize: an open stream, its sizes both so marked).
void WavHeader(uint8_t* out, uint32_t dataBytes);

struct WavWriter {
    std::FILE* file = nullptr;
    uint64_t bytes = 0; // of samples, after the header
};

// Creates (or empties) the file, named in UTF-8, with a header of no samples. False when it
// cannot be written; the writer is then closed.
bool OpenWav(WavWriter& wav, const std::string& path);
// Appends whole sample pairs (4 bytes each) and brings the header up to date.
// Does nothing on a closed writer; false on a write fault. The sizes stop
// growing before they would pass the format's 4 GiB.
bool AppendWav(WavWriter& wav, const uint8_t* samples, size_t size);
void CloseWav(WavWriter& wav);

} // namespace cddrive
