// FLAC files read as CD audio: the samples come back exactly, in order and
// after jumps, with and without a seek table or an MD5 signature; damage is
// told once the stream was read to its end; anything but CD audio is refused.
#include "cddrive/rip/flac.h"
#include "cddrive/rip/image.h"
#include "tests/support/flac_rips.h"
#include "tests/unit/cddrive/rips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cddrive::AudioFile;
using cddrive::ImageMessage;
using cddrive::kBytesPerFrame;
using cddrive::kSamplesPerFrame;

// A folder of its own for each test, removed after it.
class FlacTest : public ::testing::Test {
  protected:
    // Encodes raw little-endian PCM of this format with the flac tool.
    std::string Encode(const std::string& name, const std::string& pcm,
                       const std::string& options = "", int rate = 44100, int bits = 16,
                       int channels = 2) {
        const std::string raw = dir + "/" + name + ".raw";
        const std::string path = dir + "/" + name;
        std::ofstream(raw, std::ios::binary) << pcm;
        std::ostringstream command;
        command << "flac -s -f --force-raw-format --endian=little --sign=signed --channels="
                << channels << " --bps=" << bits << " --sample-rate=" << rate << " " << options
                << " -o '" << path << "' '" << raw << "'";
        EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
        return path;
    }
    rips::Folder folder;
    const std::string dir = folder.path();
};

// Stereo samples that say where they are: the left channel counts samples, the
// right one is noise, so that the encoder cannot make the blocks tiny.
std::string Samples(uint64_t count) {
    std::string pcm(count * 4, '\0');
    uint32_t noise = 12345;
    for (uint64_t i = 0; i < count; ++i) {
        noise = noise * 1103515245u + 12345u;
        pcm[i * 4] = static_cast<char>(i);
        pcm[i * 4 + 1] = static_cast<char>(i >> 8);
        pcm[i * 4 + 2] = static_cast<char>(noise >> 16);
        pcm[i * 4 + 3] = static_cast<char>(noise >> 24);
    }
    return pcm;
}

// Where the audio frames of a FLAC file start: past its metadata blocks.
size_t AudioOffset(const std::string& bytes) {
    size_t at = 4;
    for (bool last = false; !last && at + 4 <= bytes.size();) {
        const auto header = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        last = (header[0] & 0x80) != 0;
        at += 4 + (size_t(header[1]) << 16 | size_t(header[2]) << 8 | header[3]);
    }
    return at;
}

// The STREAMINFO block's count of samples (36 bits from the low half of its
// byte 13) set to samples; 0 is "not known".
std::string WithLength(std::string bytes, uint64_t samples) {
    bytes[21] = static_cast<char>((bytes[21] & 0xF0) | (samples >> 32 & 0x0F));
    for (size_t i = 22; i < 26; ++i)
        bytes[i] = static_cast<char>(samples >> (8 * (25 - i)));
    return bytes;
}

// The frames [first, first + count) of pcm as the drive gives them: the last
// frame padded with silence.
std::string Expected(const std::string& pcm, uint64_t first, uint32_t count) {
    std::string frames(size_t(count) * kBytesPerFrame, '\0');
    const size_t from = first * kBytesPerFrame;
    if (from < pcm.size()) pcm.copy(frames.data(), frames.size(), from);
    return frames;
}

// Reads count frames from first; "" and a failure when the read fails.
std::string Frames(AudioFile& file, uint64_t first, uint32_t count) {
    std::string out(size_t(count) * kBytesPerFrame, '\x55');
    std::string error;
    const bool read = file.Read(first, count, reinterpret_cast<uint8_t*>(out.data()), error);
    EXPECT_TRUE(read) << "frames " << first << "+" << count << ": " << error;
    return read ? out : "";
}

std::unique_ptr<AudioFile> Open(const std::string& path, std::vector<ImageMessage>& messages) {
    auto file = cddrive::OpenFlacFile(path, messages);
    EXPECT_NE(file, nullptr) << rips::Said(messages);
    return file;
}

// Reads the whole file in order, count frames at a time, and gives its warnings.
std::string ReadThrough(AudioFile& file, uint32_t count) {
    std::vector<uint8_t> out(size_t(count) * kBytesPerFrame);
    std::string error;
    for (uint64_t first = 0; first < file.Frames(); first += count) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, file.Frames() - first));
        EXPECT_TRUE(file.Read(first, n, out.data(), error)) << error;
    }
    std::vector<ImageMessage> warnings;
    file.TakeWarnings(warnings);
    return rips::Said(warnings);
}

// Three and a bit seconds: the last frame is short, blocks are not frames.
constexpr uint64_t kSamples = 44100 * 3 + 100;

TEST_F(FlacTest, SamplesComeBackExactlyInOrderAndAfterJumps) {
    const std::string pcm = Samples(kSamples);
    struct Case {
        const char* name;
        const char* options;
        bool signature;
    } cases[] = {
        {"seek table and signature", "", true},
        {"no seek table", "--no-seektable", true},
        {"no signature", "", false},
        {"neither, odd blocks", "--no-seektable --blocksize=1152", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Encode("rip.flac", pcm, c.options);
        if (!c.signature) flacrips::DropSignature(path);
        std::vector<ImageMessage> messages;
        auto file = Open(path, messages);
        if (!file) continue;
        EXPECT_EQ(messages.size(), 0u) << rips::Said(messages);
        const uint64_t frames = (kSamples + kSamplesPerFrame - 1) / kSamplesPerFrame;
        ASSERT_EQ(file->Frames(), frames);
        // In order, in pieces that do not line up with the blocks.
        std::string whole;
        for (uint64_t first = 0; first < frames; first += 7)
            whole += Frames(*file, first, uint32_t(std::min<uint64_t>(7, frames - first)));
        EXPECT_TRUE(whole == Expected(pcm, 0, uint32_t(frames))) << "in order";
        // Jumps: back to the start, forward, back into the middle, to the end.
        const uint64_t jumps[][2] = {{0, 3}, {150, 2}, {20, 40}, {frames - 2, 2}, {1, 1}, {0, 1}};
        for (const auto& jump : jumps)
            EXPECT_TRUE(Frames(*file, jump[0], uint32_t(jump[1])) ==
                        Expected(pcm, jump[0], uint32_t(jump[1])))
                << "frames " << jump[0] << "+" << jump[1];
        std::vector<ImageMessage> warnings;
        file->TakeWarnings(warnings);
        EXPECT_EQ(warnings.size(), 0u) << rips::Said(warnings);
    }
}

TEST_F(FlacTest, ReadsPastTheEndFailAndSayWhy) {
    const std::string path = Encode("rip.flac", Samples(kSamples));
    std::vector<ImageMessage> messages;
    auto file = Open(path, messages);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> out(2 * kBytesPerFrame);
    std::string error;
    EXPECT_FALSE(file->Read(file->Frames() - 1, 2, out.data(), error));
    EXPECT_NE(error.find("past the file's end"), std::string::npos) << error;
}

// A byte flipped in the audio: the frame's check fails as it is decoded, and
// the MD5 signature once the whole stream was read in order.
TEST_F(FlacTest, ADamagedRipIsToldWhenReadToTheEnd) {
    const std::string pcm = Samples(kSamples);
    std::string bytes = flacrips::ReadAll(Encode("good.flac", pcm));
    const size_t audio = AudioOffset(bytes);
    bytes[audio + (bytes.size() - audio) / 2] ^= 0x10;
    const std::string path = dir + "/damaged.flac";
    flacrips::WriteAll(path, bytes);

    std::vector<ImageMessage> messages;
    auto file = Open(path, messages);
    ASSERT_NE(file, nullptr);
    const std::string said = ReadThrough(*file, 10);
    EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
    EXPECT_NE(said.find("does not match the file's MD5 signature"), std::string::npos) << said;
    EXPECT_NE(said.find(path), std::string::npos) << said;
    // Told once: a second pass says nothing new but still reads.
    EXPECT_EQ(ReadThrough(*file, 10), "");
}

// The signature covers the stream in order only: a pass with a jump checks
// nothing, and the next pass from the start checks again.
TEST_F(FlacTest, TheSignatureIsCheckedOnAPassFromTheStartInOrder) {
    std::string bytes = flacrips::ReadAll(Encode("good.flac", Samples(kSamples)));
    // Damage the signature itself: every frame decodes well, only the MD5 disagrees.
    bytes[30] ^= 0x01;
    const std::string path = dir + "/resigned.flac";
    flacrips::WriteAll(path, bytes);
    std::vector<ImageMessage> messages;
    auto file = Open(path, messages);
    ASSERT_NE(file, nullptr);
    Frames(*file, 0, 10);
    Frames(*file, 100, 10); // a jump: this pass is not checked
    for (uint64_t first = 110; first < file->Frames(); ++first)
        Frames(*file, first, 1);
    std::vector<ImageMessage> warnings;
    file->TakeWarnings(warnings);
    EXPECT_EQ(warnings.size(), 0u) << rips::Said(warnings);
    const std::string said = ReadThrough(*file, 33);
    EXPECT_NE(said.find("MD5 signature"), std::string::npos) << said;
    // Read back after the check: the decoder starts over.
    EXPECT_NE(Frames(*file, 5, 1), "");

    // Reads that each start again in the frame the last one ended in, as a
    // reader of whole frames makes them, are still in order.
    auto again = Open(path, messages);
    ASSERT_NE(again, nullptr);
    for (uint64_t first = 0; first < again->Frames(); first += 9)
        Frames(*again, first, uint32_t(std::min<uint64_t>(10, again->Frames() - first)));
    warnings.clear();
    again->TakeWarnings(warnings);
    EXPECT_NE(rips::Said(warnings).find("MD5 signature"), std::string::npos);
}

// In order, what the file lacks plays as silence, told once; a jump into it
// finds nothing to seek to and fails.
TEST_F(FlacTest, ACutShortFileIsSilentPastItsEndAndSaysSo) {
    const std::string pcm = Samples(kSamples);
    std::string bytes = flacrips::ReadAll(Encode("whole.flac", pcm, "--no-seektable"));
    bytes.resize(AudioOffset(bytes) + (bytes.size() - AudioOffset(bytes)) / 2);
    const std::string path = dir + "/cut.flac";
    flacrips::WriteAll(path, bytes);
    std::vector<ImageMessage> messages;
    auto file = Open(path, messages);
    ASSERT_NE(file, nullptr);
    const std::string said = ReadThrough(*file, 25);
    EXPECT_NE(said.find("cut short"), std::string::npos) << said;
    EXPECT_TRUE(Frames(*file, file->Frames() - 3, 3) == std::string(3 * kBytesPerFrame, '\0'));
    EXPECT_TRUE(Frames(*file, 0, 2) == Expected(pcm, 0, 2));

    auto fresh = Open(path, messages);
    ASSERT_NE(fresh, nullptr);
    std::vector<uint8_t> out(kBytesPerFrame);
    std::string error;
    EXPECT_FALSE(fresh->Read(fresh->Frames() - 1, 1, out.data(), error));
    EXPECT_NE(error.find("cannot find"), std::string::npos) << error;

    // Read as a disc, the fault names the file, its time as every message writes it.
    auto image = cddrive::OpenImage(path, messages);
    ASSERT_NE(image, nullptr);
    error.clear();
    EXPECT_FALSE(image->Read(image->Contents().leadout - 1, 1, out.data(), error));
    EXPECT_EQ(error.rfind(path + ": cannot find 0:03.00 in the file", 0), 0u) << error;
}

// A byte flipped anywhere (header, seek table, frames): the file is refused,
// or every read either gives the frames or fails with a reason; never a
// crash or a read past a buffer (the sanitizer build runs this too).
TEST_F(FlacTest, DamageAnywhereIsRefusedReadOrFailedWithAReason) {
    const std::string good = flacrips::ReadAll(Encode("good.flac", Samples(44100), "", 44100));
    const std::string path = dir + "/flipped.flac";
    std::vector<uint8_t> out(40 * kBytesPerFrame);
    for (size_t at = 0; at < good.size(); at += good.size() / 97 + 1) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << at % 8));
        flacrips::WriteAll(path, bytes);
        std::vector<ImageMessage> messages;
        auto file = cddrive::OpenFlacFile(path, messages);
        if (!file) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_FALSE(messages[0].text.empty());
            continue;
        }
        const uint64_t frames = std::min<uint64_t>(file->Frames(), 1000);
        for (uint64_t first : {uint64_t{0}, frames / 2, uint64_t{1}, frames - 1, uint64_t{0}}) {
            const auto count = static_cast<uint32_t>(std::min<uint64_t>(40, frames - first));
            std::string error;
            const bool read = file->Read(first, count, out.data(), error);
            EXPECT_TRUE(read || !error.empty()) << "frames " << first;
        }
    }
}

TEST_F(FlacTest, AnythingButCdAudioIsRefusedWithTheConversion) {
    struct Case {
        const char* name;
        int rate, bits, channels;
        const char* holds;
    } cases[] = {
        {"48k.flac", 48000, 16, 2, "48000 Hz 16-bit 2 channel(s)"},
        {"24bit.flac", 44100, 24, 2, "44100 Hz 24-bit 2 channel(s)"},
        {"mono.flac", 44100, 16, 1, "44100 Hz 16-bit 1 channel(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t samples = 10000;
        const std::string pcm(samples * c.channels * c.bits / 8, '\x01');
        const std::string path = Encode(c.name, pcm, "", c.rate, c.bits, c.channels);
        std::vector<ImageMessage> messages;
        EXPECT_EQ(cddrive::OpenFlacFile(path, messages), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].error);
        EXPECT_EQ(messages[0].file, path);
        const std::string& text = messages[0].text;
        EXPECT_NE(text.find(c.holds), std::string::npos) << text;
        EXPECT_NE(text.find("44.1 kHz 16-bit stereo"), std::string::npos) << text;
        EXPECT_NE(text.find("sox '" + path + "' -r 44100 -b 16 -c 2"), std::string::npos) << text;
    }
}

// A rate no audio file is made at is damage in the header, not a format to
// convert: the message says so, without a conversion.
TEST_F(FlacTest, AFlippedRateBitIsToldAsDamage) {
    std::string bytes = flacrips::ReadAll(Encode("good.flac", Samples(kSamples)));
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    bytes[18] = static_cast<char>(bytes[18] | 0x80); // 44100 Hz becomes 568388 Hz
    const std::string path = dir + "/rate.flac";
    flacrips::WriteAll(path, bytes);
    std::vector<ImageMessage> messages;
    EXPECT_EQ(cddrive::OpenFlacFile(path, messages), nullptr);
    const std::string said = rips::Said(messages);
    EXPECT_NE(said.find("568388 Hz"), std::string::npos) << said;
    EXPECT_NE(said.find("the header is damaged"), std::string::npos) << said;
    EXPECT_EQ(said.find("sox"), std::string::npos) << said;
}

// A header whose length is not the stream's: what is wrong is said, with a
// command that mends it; the command, run here, gives the whole audio back.
TEST_F(FlacTest, AHeaderOfTheWrongLengthIsToldWithACommandThatMendsIt) {
    const std::string pcm = Samples(kSamples);
    const std::string good = flacrips::ReadAll(Encode("good.flac", pcm));
    const struct {
        const char* name;
        uint64_t samples;
        bool opens;
        const char* says;
    } cases[] = {
        {"short.flac", 44100, true,
         "gives its length as 0:01.00, but its audio goes on past that: the header is wrong"},
        {"zero.flac", 0, false, "gives its length as 0 samples"},
        {"endless.flac", (uint64_t{1} << 36) - 1, false,
         "gives its length as 68719476735 samples (25971:04.58), more than any CD holds, and its "
         "audio ends before that: the header is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        flacrips::WriteAll(path, WithLength(good, c.samples));
        std::vector<ImageMessage> messages;
        auto file = cddrive::OpenFlacFile(path, messages);
        EXPECT_EQ(file != nullptr, c.opens);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].error, !c.opens);
        EXPECT_EQ(messages[0].file, path);
        const std::string& text = messages[0].text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        if (file) {
            EXPECT_EQ(file->Frames(), 75u);
            EXPECT_EQ(ReadThrough(*file, 30), "") << "no signature fault for a pass that stops";
        }
        const size_t from = text.find("mend it with ") + 13;
        const size_t to = text.find(", and name the new file");
        ASSERT_LT(from, to) << text;
        const std::string command = text.substr(from, to - from);
        EXPECT_EQ(std::system(("(" + command + ") 2>/dev/null").c_str()), 0) << command;
        const std::string mended = path.substr(0, path.size() - 5) + ".fixed.flac";
        messages.clear();
        auto whole = Open(mended, messages);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(rips::Said(messages), "");
        EXPECT_TRUE(Frames(*whole, 0, static_cast<uint32_t>(whole->Frames())) ==
                    Expected(pcm, 0, static_cast<uint32_t>(whole->Frames())));
        EXPECT_EQ(whole->Frames(), (kSamples + kSamplesPerFrame - 1) / kSamplesPerFrame);
    }
}

TEST_F(FlacTest, WhatIsNoFlacStreamIsRefused) {
    const std::string good = flacrips::ReadAll(Encode("good.flac", Samples(kSamples)));
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"wave.flac", "RIFF\x24\0\0\0WAVEfmt ", "does not start as a FLAC stream"},
        {"empty.flac", "", "does not start as a FLAC stream"},
        {"header-only.flac", good.substr(0, 20), "cannot be read"},
        {"no-length.flac", WithLength(good, 0), "gives its length as 0 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        flacrips::WriteAll(path, c.bytes);
        std::vector<ImageMessage> messages;
        EXPECT_EQ(cddrive::OpenFlacFile(path, messages), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find(c.says), std::string::npos) << messages[0].text;
    }
    std::vector<ImageMessage> messages;
    EXPECT_EQ(cddrive::OpenFlacFile(dir + "/missing.flac", messages), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("No such file"), std::string::npos) << messages[0].text;
}

} // namespace
