// The header of a RIFF WAVE file: where its CD audio lies. Read through a
// source of bytes at offsets, so that the walk over the chunks is the same for
// a file on disk and for bytes in memory (the fuzz target).
#pragma once

#include <cstdint>
#include <string>

namespace cddrive {

// Bytes of a file at an offset.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Fills out with count bytes from offset; false when fewer are there.
    virtual bool ReadAt(uint64_t offset, void* out, uint32_t count) = 0;
};

// Where the samples of a WAVE file are.
struct WaveLayout {
    uint64_t dataOffset = 0; // first byte of the data chunk's samples
    uint64_t dataBytes = 0;  // bytes of samples in the file (a cut-short chunk: what is there)
    bool cutShort = false;   // the data chunk declares more bytes than the file holds
    bool sizeZero = false;   // it declares none, and the file goes on: read to its end
};

// At most this many chunks are walked before the data chunk.
inline constexpr uint32_t kMaxWaveChunks = 4096;

// Walks the chunks of a RIFF WAVE file, each size checked against the bytes
// left, skipping those it does not know, to its format and data chunks. False
// with the reason (what was found and what to do) in problem when the file is
// not 44.1 kHz 16-bit stereo PCM WAVE; name is the file's, for the conversion
// command the reason gives.
bool ReadWaveHeader(ByteSource& source, const std::string& name, WaveLayout& layout,
                    std::string& problem);

// A conversion of a file to CD audio WAVE, as a command line to run.
std::string ConversionCommand(const std::string& name);

} // namespace cddrive
