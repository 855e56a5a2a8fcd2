/*
 * Builds rip files whose samples tell where they came from, and reads disc frames back to the same
 * marks. TaggedFrames makes the samples, Swapped turns their byte order, Wave and Riff wrap them
 * in a file, and Folder puts the result on disk. HeardAt then reads one frame through an image,
 * and Decode recovers its tag and number. The round trip holds only for tags below 256 and frame
 * numbers below 2^24, which share one 32-bit word.
 */
#include "tests/unit/cddrive/rips.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace rips {
namespace {

void PutLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

} // namespace

Folder::Folder() {
    std::string pattern = ::testing::TempDir() + "rip-XXXXXX";
    // mkdtemp fills in the X's inside pattern itself, so on success pattern is the new path. On
    // failure the path stays empty and the destructor removes nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    EXPECT_FALSE(path_.empty()) << "cannot make a temporary folder";
}

Folder::~Folder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string Folder::Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path full = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    return full.string();
}

std::string TaggedFrames(uint32_t tag, uint32_t first, uint32_t count) {
    std::string out;
    out.reserve(size_t{count} * cddrive::kBytesPerFrame);
    for (uint32_t frame = first; frame < first + count; ++frame)
        for (uint32_t pair = 0; pair < cddrive::kSamplesPerFrame; ++pair)
            PutLe(out, uint64_t{tag} << 24 | frame, 4);
    return out;
}

std::string Swapped(std::string bytes) {
    // An odd last byte has no partner and stays as it is.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

std::string Riff(const std::vector<Chunk>& chunks) {
    std::string body = "WAVE";
    for (const Chunk& chunk : chunks) {
        body += chunk.id;
        // A declared size changes only the header, so a test can make it disagree with the body.
        // Padding still follows the real body: 3 bytes are stored as 4 while the size says 3.
        PutLe(body, chunk.declared < 0 ? chunk.body.size() : uint64_t(chunk.declared), 4);
        body += chunk.body;
        if (chunk.body.size() % 2) body += '\0';
    }
    std::string out = "RIFF";
    // Counts "WAVE" and the chunks, but not "RIFF" or this size field.
    PutLe(out, body.size(), 4);
    return out + body;
}

std::string FormatBody(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t tag) {
    std::string out;
    // Bytes in one sample of all channels: 2 * 16 / 8 = 4, which at 44100 gives 176400 bytes a
    // second.
    const uint32_t align = channels * bits / 8;
    PutLe(out, tag, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * align, 4);
    PutLe(out, align, 2);
    PutLe(out, bits, 2);
    if (tag == 0xFFFE) {
        PutLe(out, 22, 2);   // bytes that follow
        PutLe(out, bits, 2); // valid bits
        PutLe(out, 3, 4);    // front left, front right
        PutLe(out, 1, 2);    // the sub-format GUID: PCM
        // The length is given because the text holds zero bytes that would end it early. With the
        // two bytes before, it makes the 16-byte GUID, and 2 + 4 + 16 is the 22 above.
        out += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return out;
}

std::string Wave(const std::string& pcm) {
    return Riff({{"fmt ", FormatBody()}, {"data", pcm}});
}

Heard Decode(const uint8_t* frame) {
    const uint32_t first = uint32_t(frame[0]) | uint32_t(frame[1]) << 8 | uint32_t(frame[2]) << 16 |
                           uint32_t(frame[3]) << 24;
    // Every later group of four must repeat the first, so a frame mixed from two sources is
    // rejected. An all-zero frame passes as {0, 0}, the same as tag 0, frame 0.
    for (uint32_t i = 4; i < cddrive::kBytesPerFrame; ++i)
        if (frame[i] != frame[i % 4]) return {-1, -1};
    return {first >> 24, first & 0xFFFFFF};
}

Heard HeardAt(cddrive::Image& image, uint32_t frame) {
    std::vector<uint8_t> bytes(cddrive::kBytesPerFrame);
    std::string error;
    if (!image.Read(frame, 1, bytes.data(), error)) return {-1, -1};
    return Decode(bytes.data());
}

std::string Said(const std::vector<cddrive::ImageMessage>& messages) {
    std::string out;
    for (const auto& message : messages)
        out += cddrive::ToText(message) + "\n";
    return out;
}

} // namespace rips
