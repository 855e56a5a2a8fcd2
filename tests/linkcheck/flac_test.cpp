// linkcheck on FLAC rips made by the flac tool from generated discs: the
// ident and every render are those of the same disc in BIN or WAVE files,
// byte for byte; a damaged file is told after the render; a stream that is
// not CD audio is refused with the conversion to make.
#include "tests/linkcheck/harness.h"
#include "tests/support/flac_rips.h"
#include "tests/support/test_disc.h"
#include "tools/discgen/disc.h"

namespace linkchecktest {
namespace {

struct FlacRip : Folder {
    // Renders commands on a disc image; the WAVE file's bytes, "" on a failure.
    std::string Render(const std::string& image, const std::string& commands,
                       std::string* said = nullptr) {
        Write("p.link", "[commands]\n" + commands);
        std::filesystem::remove("out.wav");
        Outcome run = RunTool({"-q", "--play", "--image", image, "--render", "out.wav", "p.link"});
        EXPECT_EQ(run.status, 0) << run.err;
        if (said)
            *said = run.err;
        else
            EXPECT_EQ(run.err, "");
        return flacrips::ReadAll("out.wav");
    }
};

// Tracks of 2 s, 1 s and 3 s with pregaps of 30 frames, or a lone file of 6 s; titled.
discgen::DiscDesign Disc(discgen::Layout layout, discgen::Format format, bool lone = false) {
    if (lone) return testdisc::Design({450}, 0, layout, format, "Twins", true);
    return testdisc::Design(testdisc::kShortTracks, 30, layout, format, "Twins");
}

TEST_F(FlacRip, IdentAndRendersAreThoseOfItsTwin) {
    using discgen::Format;
    using discgen::Layout;
    struct Case {
        const char* what;
        discgen::DiscDesign disc;
        const char* options;
        bool signature;
    } cases[] = {
        {"one FLAC file for the disc, from WAVE", Disc(Layout::Disc, Format::Wave), "", true},
        {"one for the disc, from BIN, no seek table, no signature",
         Disc(Layout::Disc, Format::Binary), "--no-seektable", false},
        {"one a track, pregaps at their heads", Disc(Layout::TrackGapHead, Format::Wave), "", true},
        {"one a track, pregaps at the tails before, no seek table",
         Disc(Layout::TrackGapTail, Format::Binary), "--no-seektable", true},
        {"one a track, no signature", Disc(Layout::TrackGapHead, Format::Binary), "", false},
        {"a lone FLAC file", Disc(Layout::Disc, Format::Wave, true), "", true},
    };
    // In order, across tracks and files; a loop that starts over; jumps back.
    const char* runs[] = {
        "play 1 0 0 10 3 0 1 0\nwait\n",
        "loop 1 0 1 0 1 0 1 40\ndelay 200\nstop\n",
        "play 1 0 1 50 0 0 0 0\ndelay 60\npause\ndelay 60\nplaypause\ndelay 60\n"
        "play 1 0 0 0 1 0 0 30\nwait\n",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directory(c.what);
        const flacrips::Twins twins =
            flacrips::WriteTwins(c.disc, std::string(c.what) + "/d", c.options, c.signature);
        Outcome plain = RunTool({"--ident", "--image", twins.plain});
        Outcome flac = RunTool({"--ident", "--image", twins.flac});
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(flac.status, plain.status) << flac.err;
        EXPECT_EQ(flac.out, plain.out);
        EXPECT_EQ(flac.err, "");
        for (const char* commands : runs) {
            SCOPED_TRACE(commands);
            const std::string expected = Render(twins.plain, commands);
            ASSERT_GT(expected.size(), 44u);
            EXPECT_TRUE(Render(twins.flac, commands) == expected) << "the renders differ";
        }
    }
}

// A byte flipped in a track's file: the render plays on and says which file
// is damaged once it was read to its end in order.
TEST_F(FlacRip, ADamagedFileIsToldAfterTheRender) {
    const flacrips::Twins twins = flacrips::WriteTwins(
        Disc(discgen::Layout::TrackGapHead, discgen::Format::Wave), "d", "", true);
    std::string bytes = flacrips::ReadAll("d 03.flac");
    bytes[bytes.size() * 3 / 4] ^= 0x20;
    flacrips::WriteAll("d 03.flac", bytes);
    std::string said;
    Render(twins.flac, "play 1 0 0 0 0 0 0 0\nwait\n", &said);
    EXPECT_NE(said.find("d 03.flac: warning: the decoded audio does not match the file's MD5"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("d 01.flac"), std::string::npos) << said;
}

TEST_F(FlacRip, AStreamThatIsNotCdAudioIsRefusedWithItsConversion) {
    struct Case {
        const char* file;
        const char* sox;
        const char* holds;
    } cases[] = {
        {"hi-rate.flac", "-r 48000 -b 16 -c 2", "48000 Hz 16-bit 2 channel(s)"},
        {"hi-res.flac", "-r 44100 -b 24 -c 2", "44100 Hz 24-bit 2 channel(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string make =
            std::string("sox -q -n ") + c.sox + " " + c.file + " synth 2 sine 440 gain -6";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        Write("rip.cue", std::string("FILE \"") + c.file +
                             "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        for (const char* image : {"rip.cue", c.file}) {
            Outcome run = RunTool({"--ident", "--image", image});
            EXPECT_NE(run.status, 0);
            EXPECT_NE(run.err.find(std::string("error: ")), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(std::string("the file holds ") + c.holds), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find(std::string("sox '") + c.file + "' -r 44100 -b 16 -c 2"),
                      std::string::npos)
                << run.err;
        }
    }
}

} // namespace
} // namespace linkchecktest
