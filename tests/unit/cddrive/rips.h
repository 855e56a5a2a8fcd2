// Rips made by the tests: a folder of files whose frames say where they are,
// WAVE files built chunk by chunk, and the reading back of a disc's frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"

namespace rips {

// A folder of its own under the test's temporary folder, removed at the end.
class Folder {
  public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return path_; }
    // Writes bytes to name (folders in it are made) and gives its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
};

// CD audio frames [first, first + count) of the file with this tag: every
// sample pair of a frame holds (tag << 24 | its frame number), little-endian.
std::string TaggedFrames(uint32_t tag, uint32_t first, uint32_t count);
// The same bytes as MOTOROLA stores them: each 16-bit sample big-endian.
std::string Swapped(std::string bytes);

// A RIFF WAVE file of these chunks in order; chunk ids are four characters.
struct Chunk {
    std::string id;
    std::string body;
    int64_t declared = -1; // the size the header gives; -1: the body's
};
std::string Riff(const std::vector<Chunk>& chunks);
// A 'fmt ' chunk body: PCM tag 1, or 0xFFFE (extensible, with a PCM sub-format).
std::string FormatBody(uint32_t rate = 44100, uint32_t bits = 16, uint32_t channels = 2,
                       uint32_t tag = 1);
// A CD audio WAVE file of these samples.
std::string Wave(const std::string& pcm);

// What a frame of a disc holds: the tag and frame number its samples carry,
// {0, 0} for silence, {-1, -1} for anything else or a read fault.
struct Heard {
    int64_t tag = 0;
    int64_t frame = 0;
    bool operator==(const Heard&) const = default;
};
Heard HeardAt(cddrive::Image& image, uint32_t frame);
Heard Decode(const uint8_t* frame);

// All messages, one a line.
std::string Said(const std::vector<cddrive::ImageMessage>& messages);

} // namespace rips
