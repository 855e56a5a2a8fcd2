// The generated test discs: every layout and format holds the disc's frames
// once each, in order, with a sheet that says where; the content's decoders
// read places back from clean and from damaged copies.
#include "tools/discgen/disc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace discgen {
namespace {

// Checks the disc generator by writing discs and reading them back, and by feeding the decoders
// streams built in memory. The fixture gives each disc-writing test a scratch folder; the files
// written there are read whole, turned into host-order samples, joined in sheet order and decoded
// as one stream. The plan tests touch no files and work on track lengths in frames, 75 to a
// second. The decoder tests build interleaved left and right samples, so a vector's size is halved
// wherever a decoder wants a count of pairs.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The samples of an audio file as CD audio: a WAVE file's header dropped,
// MOTOROLA's bytes swapped back.
std::vector<int16_t> SamplesOf(const std::string& path, Format format) {
    // A WAVE file must carry the plain 44-byte header, with "data" at byte 36, its size after it
    // and the samples from byte 44. A file shorter than that makes substr throw instead of only
    // failing a check.
    std::string bytes = ReadAll(path);
    if (format == Format::Wave) {
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(36, 4), "data");
        bytes = bytes.substr(44);
    }
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Going through uint8_t keeps a byte such as 0xFF from being sign-extended and overwriting
        // the high half. Bytes 34 12 give 0x1234 as they stand; for MOTOROLA the swap makes 12 34
        // give the same.
        auto low = static_cast<uint8_t>(bytes[2 * i]),
             high = static_cast<uint8_t>(bytes[2 * i + 1]);
        if (format == Format::Motorola) std::swap(low, high);
        samples[i] = static_cast<int16_t>(low | high << 8);
    }
    return samples;
}

struct DiscFolder : ::testing::Test {
    void SetUp() override {
        char pattern[] = "/tmp/discgen-test-XXXXXX";
        // The assertion keeps the test body from running with an empty folder name, which would
        // put the disc's files at the root of the file system.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

// Three tracks of 2 s, 1 s and 3 s with a pregap of 30 frames ahead of tracks
// 2 and 3: track 2 begins at 150 + 150, its pregap at 270.
TEST_F(DiscFolder, EveryLayoutHoldsEachFrameOnceWithItsIndexLines) {
    // A pregap is cut from the end of the track before it and adds nothing to the disc: track 2's
    // INDEX 00 is at 150 - 30 = 120 frames, or 00:01:45, and the total stays 150 + 75 + 225 = 450.
    // In files of their own, the same pregap opens track 2's file or closes track 1's.
    struct Case {
        Layout layout;
        Format format;
        const char* sheet; // after the REM line
    } cases[] = {
        {Layout::Disc, Format::Binary,
         "FILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:01:45\n    INDEX 01 00:02:00\n"
         "  TRACK 03 AUDIO\n    INDEX 00 00:02:45\n    INDEX 01 00:03:00\n"},
        {Layout::TrackGapHead, Format::Motorola,
         "FILE \"d 01.bin\" MOTOROLA\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"d 02.bin\" MOTOROLA\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:00:30\n"
         "FILE \"d 03.bin\" MOTOROLA\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:00:30\n"},
        {Layout::TrackGapTail, Format::Wave,
         "FILE \"d 01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:01:45\n"
         "FILE \"d 02.wav\" WAVE\n    INDEX 01 00:00:00\n"
         "  TRACK 03 AUDIO\n    INDEX 00 00:00:45\n"
         "FILE \"d 03.wav\" WAVE\n    INDEX 01 00:00:00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        DiscDesign design;
        design.tracks = {150, 75, 225};
        design.gap = 30;
        design.layout = c.layout;
        design.format = c.format;
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(WriteDisc(design, folder + "/d", written, error)) << error;
        std::string sheet = ReadAll(written[0]);
        EXPECT_EQ(sheet.substr(sheet.find('\n') + 1), c.sheet);
        std::vector<int16_t> all;
        // The sheet is the first name written, so the audio files start at 1, in disc order.
        for (size_t i = 1; i < written.size(); ++i) {
            std::vector<int16_t> samples = SamplesOf(written[i], c.format);
            all.insert(all.end(), samples.begin(), samples.end());
        }
        std::vector<discgen::Span> runs = DecodeCounter(all.data(), all.size() / 2);
        // A frame lost, repeated or out of place at a join between files would break the count and
        // give a second run.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].kind, discgen::Span::Disc);
        EXPECT_EQ(runs[0].sample, uint64_t{kLeadIn} * kSamplesPerFrame);
        EXPECT_EQ(runs[0].count, uint64_t{450} * kSamplesPerFrame);
    }
}

TEST(DiscPlan, TheIdentIsTheLeadoutLessTheFirstStartLessOne) {
    DiscDesign design;
    design.tracks = {18000, 14440, 22575};
    Plan plan = PlanOf(design);
    // First track, last track, leadout, then each start. The leadout is 150 + 18000 + 14440 +
    // 22575 = 55165, so the ident is 55165 - 150 - 1 = 55014.
    EXPECT_EQ(TocText(plan), "1 3 55165 150 18150 32590");
    EXPECT_EQ(IdentOf(plan), 55014u);
    std::string error;
    // Only the last track changes length to reach the ident, here by one frame.
    ASSERT_TRUE(SetIdent(design, 55015, error));
    EXPECT_EQ(design.tracks.back(), 22576u);
    EXPECT_EQ(IdentOf(PlanOf(design)), 55015u);
    // This ident puts the leadout at 32439 + 151 = 32590, exactly where track 3 starts, leaving it
    // no frames.
    EXPECT_FALSE(SetIdent(design, 32439, error)) << "no room left for the last track";
}

TEST(DiscPlan, RefusesWhatNoDiscHolds) {
    struct Case {
        const char* what;
        std::vector<uint32_t> tracks;
        uint32_t gap;
        // Each row is meant to break one limit alone: the 100 tracks are a second each, far below
        // the longest disc. In the length row the last frame falls at 150 + 449851 - 1 = 450000,
        // which is 100:00.00.
        bool lone;
    } cases[] = {
        {"no track", {}, 0, false},
        {"100 tracks", std::vector<uint32_t>(100, 75), 0, false},
        {"a pregap as long as the track before it", {75, 75}, 75, false},
        {"longer than 99:59.74", {449851}, 0, false},
        {"a lone file of two tracks", {75, 75}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscDesign design;
        design.tracks = c.tracks;
        design.gap = c.gap;
        design.lone = c.lone;
        std::string error;
        EXPECT_FALSE(Check(design, error));
        EXPECT_FALSE(error.empty());
    }
}

// A stream of counter content with a jump back, silence and a damaged sample.
TEST(Decode, CounterRunsFollowTheDiscSamples) {
    std::vector<int16_t> stream;
    auto add = [&stream](uint64_t from, uint64_t count) {
        for (uint64_t n = from; n < from + count; ++n) {
            int16_t left, right;
            CounterPair(n, left, right);
            stream.push_back(left);
            stream.push_back(right);
        }
    };
    add(65530, 10); // across a carry into the right channel
    add(65000, 3);
    // Eight zero values are four silent pairs, hence the count of 4 expected below.
    stream.insert(stream.end(), 8, 0);
    add(7, 2);
    stream.push_back(5);
    stream.push_back(5);
    std::vector<Span> runs = DecodeCounter(stream.data(), stream.size() / 2);
    // Positions and counts are in pairs, and each run starts where the one before it ends. Only a
    // Disc run names a disc sample; the others report 0.
    struct Expected {
        Span::Kind kind;
        uint64_t at, count, sample;
    } expected[] = {{Span::Disc, 0, 10, 65530},
                    {Span::Disc, 10, 3, 65000},
                    {Span::Silence, 13, 4, 0},
                    {Span::Disc, 17, 2, 7},
                    {Span::Other, 19, 1, 0}};
    ASSERT_EQ(runs.size(), std::size(expected));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].kind, expected[i].kind);
        EXPECT_EQ(runs[i].at, expected[i].at);
        EXPECT_EQ(runs[i].count, expected[i].count);
        EXPECT_EQ(runs[i].sample, expected[i].sample);
    }
}

// The tone survives what a sound server does to it: a gain, a little noise
// and a start that is not on a second.
TEST(Decode, TheToneNamesTrackAndSecondThroughGainAndNoise) {
    struct Case {
        uint32_t track;
        int64_t sample; // from the track's INDEX 01
        uint32_t second;
        bool hasSecond;
    } cases[] = {
        {1, 0, 0, true},
        {2, 44100 * 7 + 1000, 7, true},
        {13, 44100 * 59, 59, true},
        {99, 44100 * 130, 30, true},
        {5, -30000, 0, false},
    };
    // The fixed seed makes the noise the same on every run; it carries on from case to case.
    uint32_t noise = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        std::vector<int16_t> window;
        // The window is 4410 pairs, a tenth of a second at 44100 Hz. Starting at -30000 it ends
        // before INDEX 01, so no second slips into it.
        for (int64_t i = 0; i < 4410; ++i) {
            int16_t left, right;
            TonePair({c.track, c.sample + i}, left, right);
            noise = noise * 1103515245 + 12345;
            int jitter = static_cast<int>(noise >> 16 & 0xFF) - 128;
            // Three fifths of full scale is at most about 19660, so adding a jitter of -128 to 127
            // cannot overflow 16 bits.
            window.push_back(static_cast<int16_t>(left * 3 / 5 + jitter));
            window.push_back(static_cast<int16_t>(right * 3 / 5 + jitter));
        }
        Heard heard = DecodeTone(window.data(), 4410);
        EXPECT_EQ(heard.track, c.track);
        EXPECT_EQ(heard.hasSecond, c.hasSecond);
        EXPECT_EQ(heard.second, c.hasSecond ? c.second : 0u);
    }
}

} // namespace
} // namespace discgen
