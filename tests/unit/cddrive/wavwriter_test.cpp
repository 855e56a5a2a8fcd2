// The WAV writer: a file that is whole after every append, of CD audio.
#include "cddrive/wavwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cddrive {
namespace {

// A file that cannot be opened gives an empty vector, which ReadWav turns into a default Read.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened first because shifting it as an int could overflow when it is 0x80
    // or more.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The file as a reader takes it: the format, and the samples the header counts.
struct Read {
    bool pcmCdAudio = false;
    std::vector<uint8_t> samples;
};

Read ReadWav(const std::string& path) {
    std::vector<uint8_t> b = Bytes(path);
    Read read;
    // The length test comes first, since the fixed offsets below need 44 bytes. The RIFF size must
    // match the real file length, less 8, so a header left behind by an append fails here.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " ||
        std::string(b.begin() + 36, b.begin() + 40) != "data" || Le32(b, 4) != b.size() - 8)
        return read;
    read.pcmCdAudio = Le32(b, 16) == 16 && Le16(b, 20) == 1 && Le16(b, 22) == 2 &&
                      Le32(b, 24) == 44100 && Le32(b, 28) == 44100 * 4 && Le16(b, 32) == 4 &&
                      Le16(b, 34) == 16;
    uint32_t size = Le32(b, 40);
    // A data size larger than what follows the header leaves the samples empty, which a comparison
    // with expected bytes then catches.
    if (size <= b.size() - 44) read.samples.assign(b.begin() + 44, b.begin() + 44 + size);
    return read;
}

TEST(WavWriterTest, WholeAfterEveryAppendAndCutToSamplePairs) {
    std::string path = testing::TempDir() + "wavwriter_test.wav";
    WavWriter wav;
    ASSERT_TRUE(OpenWav(wav, path));
    EXPECT_TRUE(ReadWav(path).pcmCdAudio);
    EXPECT_TRUE(ReadWav(path).samples.empty());
    std::vector<uint8_t> expected;
    struct Append {
        size_t size;
        size_t kept;
    };
    // A sample pair is 4 bytes, so 6 keeps 4 and 3 keeps none. The 2 bytes cut from the third
    // append are not carried over: with the next 3 they would have made a pair.
    for (Append append : {Append{8, 8}, Append{2352 * 3, 2352 * 3}, Append{6, 4}, Append{3, 0}}) {
        std::vector<uint8_t> data(append.size);
        // The values run on from the bytes kept so far, so a block that is lost, repeated or
        // misplaced does not match.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(expected.size() + i + 1);
        ASSERT_TRUE(AppendWav(wav, data.data(), data.size()));
        expected.insert(expected.end(), data.begin(), data.begin() + append.kept);
        // Reading while the writer is still open shows that both header and samples reach the file
        // with each append.
        Read read = ReadWav(path); // before the writer is closed
        EXPECT_TRUE(read.pcmCdAudio);
        EXPECT_EQ(read.samples, expected) << "after appending " << append.size;
    }
    CloseWav(wav);
    EXPECT_EQ(ReadWav(path).samples, expected);
    // Opened again: empty again.
    ASSERT_TRUE(OpenWav(wav, path));
    EXPECT_TRUE(ReadWav(path).samples.empty());
    CloseWav(wav);
    std::remove(path.c_str());
}

TEST(WavWriterTest, RefusesAFileItCannotWriteAndThenWritesNothing) {
    WavWriter wav;
    EXPECT_FALSE(OpenWav(wav, testing::TempDir() + "no such folder/x.wav"));
    uint8_t data[4] = {1, 2, 3, 4};
    // An append to a writer that never opened still reports success; the zero byte count shows
    // that nothing was taken.
    EXPECT_TRUE(AppendWav(wav, data, sizeof data));
    EXPECT_EQ(wav.bytes, 0u);
}

} // namespace
} // namespace cddrive
