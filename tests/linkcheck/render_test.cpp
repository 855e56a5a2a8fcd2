// linkcheck --render on generated discs whose samples count themselves: the
// render is read back sample by sample, so each stretch shows where on the
// disc it began, how much of it played, and how long the drive was silent.
#include <algorithm>
#include <cstring>

#include "tests/linkcheck/harness.h"
#include "tests/support/test_disc.h"
#include "tools/discgen/disc.h"
#include "tools/linkcheck/render.h"
#include "tools/simrun/program.h"

namespace linkchecktest {
namespace {

using discgen::Span;
constexpr uint64_t kPerFrame = discgen::kSamplesPerFrame;

struct Render : Folder {
    // Writes the disc as d.cue (or STEM.cue) with its files; returns the sheet's name.
    std::string Disc(discgen::DiscDesign design, const std::string& stem = "d") {
        testdisc::Write(design, stem);
        return stem + ".cue";
    }

    // Plays commands (on any disc) with --render and reads the render back.
    std::vector<Span> Play(const std::string& commands, const std::string& sheet = "d.cue") {
        Write("p.link", "[commands]\n" + commands);
        Outcome run = RunTool({"--play", "--image", sheet, "--render", "out.wav", "p.link"});
        EXPECT_EQ(run.status, 0) << run.err;
        timeline = run.out;
        return ReadBack();
    }

    // out.wav decoded, its bytes kept in wav.
    std::vector<Span> ReadBack() {
        std::ifstream in("out.wav", std::ios::binary);
        wav.assign(std::istreambuf_iterator<char>(in), {});
        if (wav.size() < 44) return {};
        std::vector<int16_t> samples((wav.size() - 44) / 2);
        std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
        return discgen::DecodeCounter(samples.data(), samples.size() / 2);
    }

    // The disc runs only, in order.
    static std::vector<Span> Played(const std::vector<Span>& runs) {
        std::vector<Span> played;
        std::copy_if(runs.begin(), runs.end(), std::back_inserter(played),
                     [](const Span& run) { return run.kind == Span::Disc; });
        return played;
    }

    // The time the run ended, from the timeline's last line.
    uint64_t EndMs() const {
        size_t at = timeline.rfind("s program ended");
        size_t from = timeline.rfind('\n', at) + 1;
        double seconds = std::stod(timeline.substr(from, at - from));
        return static_cast<uint64_t>(seconds * 1000 + 0.5);
    }

    std::string timeline, wav;
};

// The short tracks (2 s, 1 s, 3 s; the leadout at 600 without pregaps).
discgen::DiscDesign ThreeTracks(discgen::Layout layout, discgen::Format format, uint32_t gap) {
    return testdisc::Design(testdisc::kShortTracks, gap, layout, format);
}

// A play of one stretch puts out exactly the disc's samples of that stretch,
// once, with silence before and after; the file is as long as the run.
TEST_F(Render, AStretchPutsOutExactlyItsSamples) {
    using discgen::Format;
    using discgen::Layout;
    struct Case {
        const char* what;
        discgen::DiscDesign disc;
        std::string commands;
        uint32_t from, to; // absolute frames; to is not played
    } cases[] = {
        {"play within a track", ThreeTracks(Layout::Disc, Format::Binary, 0),
         "play 1 0 0 10 1 0 1 20\nwait\n", 160, 245},
        // The end the program asks for is the last frame of the last track's
        // length, which the platform reports one frame short.
        {"play to the end of the disc", ThreeTracks(Layout::Disc, Format::Binary, 0),
         "play 3 0 1 0 0 0 0 0\nwait\n", 450, 598},
        {"playtrack ends a frame short of the track's end",
         ThreeTracks(Layout::Disc, Format::Binary, 0), "playtrack 2 2\nwait\n", 300, 374},
        {"across tracks of one WAVE file", ThreeTracks(Layout::Disc, Format::Wave, 30),
         "play 1 0 1 0 3 0 1 0\nwait\n", 225, 450},
        {"across files, pregaps at their heads",
         ThreeTracks(Layout::TrackGapHead, Format::Motorola, 30), "play 1 0 1 0 3 0 1 0\nwait\n",
         225, 450},
        {"across files, pregaps at the tails before",
         ThreeTracks(Layout::TrackGapTail, Format::Wave, 30), "play 1 0 1 0 3 0 1 0\nwait\n", 225,
         450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Span> runs = Play(c.commands, Disc(c.disc));
        ASSERT_EQ(runs.size(), 3u) << timeline;
        EXPECT_EQ(runs[0].kind, Span::Silence);
        EXPECT_EQ(runs[1].kind, Span::Disc);
        EXPECT_EQ(runs[1].sample, c.from * kPerFrame);
        EXPECT_EQ(runs[1].count, (c.to - c.from) * kPerFrame);
        EXPECT_EQ(runs[2].kind, Span::Silence);
        EXPECT_EQ(runs[2].at + runs[2].count, linkcheck::SampleAt(EndMs()));
        EXPECT_EQ(wav.size(), 44 + runs[2].at * 4 + runs[2].count * 4);
    }
}

// A loop replays its stretch whole each time the drive stops, from its start;
// the stop that ends the loop cuts the last replay short.
TEST_F(Render, LoopReplaysStartOverAtTheLoopsStart) {
    Disc(ThreeTracks(discgen::Layout::Disc, discgen::Format::Binary, 0));
    std::vector<Span> played = Played(Play("loop 1 0 0 10 1 0 1 0\ndelay 300\nstop\n"));
    const uint64_t whole = (225 - 160) * kPerFrame;
    ASSERT_GE(played.size(), 5u) << "about 0.87 s a replay over 5 s";
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].sample, 160 * kPerFrame);
        if (i + 1 < played.size()) {
            EXPECT_EQ(played[i].count, whole);
            // The player sees the stop on its next pass: a few milliseconds.
            EXPECT_LT(played[i + 1].at - (played[i].at + played[i].count), 441u);
        }
    }
    EXPECT_LT(played.back().count, whole);
}

// Pause and stop leave silence for as long as the drive holds still; play
// without a start (playpause) goes on from the frame the drive stopped in,
// where the sound stopped: nothing lost or repeated.
TEST_F(Render, PauseAndStopAreSilenceAndPlaypauseGoesOn) {
    Disc(ThreeTracks(discgen::Layout::Disc, discgen::Format::Binary, 0));
    std::vector<Span> runs =
        Play("play 3 0 0 0 3 0 2 74\ndelay 60\npause\ndelay 120\nplaypause\nwait\n"
             "play 1 0 0 0 2 0 0 0\ndelay 60\nstop\ndelay 60\n");
    std::vector<Span> played = Played(runs);
    ASSERT_EQ(played.size(), 3u) << timeline;
    // Paused after 1 to 2 s of track 3: ticks move once a second, so a delay
    // of 60 ticks ends one or two seconds on.
    EXPECT_EQ(played[0].sample, 375 * kPerFrame);
    EXPECT_GT(played[0].count, 0u);
    EXPECT_LE(played[0].count, 2 * 44100u + 441);
    uint64_t pausedIn = (played[0].sample + played[0].count) / kPerFrame;
    EXPECT_EQ(played[1].sample, pausedIn * kPerFrame) << "playpause goes on in the paused frame";
    EXPECT_EQ(played[1].sample, played[0].sample + played[0].count) << "nothing lost or repeated";
    EXPECT_EQ(played[1].sample + played[1].count, (599) * kPerFrame);
    uint64_t paused = played[1].at - (played[0].at + played[0].count);
    EXPECT_GE(paused, 44100u) << "a delay of 120 ticks holds the pause for over a second";
    EXPECT_LE(paused, 3 * 44100u + 441);
    // The stop cuts the second play before its end.
    EXPECT_EQ(played[2].sample, 150 * kPerFrame);
    EXPECT_LE(played[2].count, 2 * 44100u + 441);
    EXPECT_LT(played[2].count, (300 - 150) * kPerFrame);
    ASSERT_EQ(runs.back().kind, Span::Silence);
    EXPECT_GE(runs.back().count, 44100u / 2) << "silent after the stop, through the delay";
}

// A play while the drive plays cuts the first stretch where the second one
// begins: no sample lost between them, none put out twice.
TEST_F(Render, APlayOverAPlayFollowsWithoutAGap) {
    Disc(ThreeTracks(discgen::Layout::Disc, discgen::Format::Binary, 0));
    std::vector<Span> runs = Play("play 1 0 0 0 3 0 0 0\ndelay 60\nplay 3 0 0 0 3 0 1 0\nwait\n");
    ASSERT_EQ(runs.size(), 4u) << timeline;
    EXPECT_EQ(runs[1].kind, Span::Disc);
    EXPECT_EQ(runs[1].sample, 150 * kPerFrame);
    EXPECT_LT(runs[1].count, 225 * kPerFrame) << "cut before its end";
    EXPECT_EQ(runs[2].kind, Span::Disc);
    EXPECT_EQ(runs[2].at, runs[1].at + runs[1].count);
    EXPECT_EQ(runs[2].sample, 375 * kPerFrame);
    EXPECT_EQ(runs[2].count, 75 * kPerFrame);
    EXPECT_EQ(runs[3].kind, Span::Silence);
}

// Standard output gets the same audio under a header that a streaming
// reader takes for "up to the end"; a file gets the real sizes.
TEST_F(Render, AStreamHasOpenSizesAndAFileItsOwn) {
    Disc(ThreeTracks(discgen::Layout::Disc, discgen::Format::Binary, 0));
    Write("p.link", "[commands]\nplay 1 0 0 0 1 0 0 10\nwait\n");
    Outcome stream = RunTool({"-q", "--play", "--image", "d.cue", "--render", "-", "p.link"});
    ASSERT_EQ(stream.status, 0) << stream.err;
    Play("play 1 0 0 0 1 0 0 10\nwait\n");
    ASSERT_EQ(stream.out.size(), wav.size());
    auto word = [](const std::string& bytes, size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };
    EXPECT_EQ(word(stream.out, 4), 0xFFFFFFFFu);
    EXPECT_EQ(word(stream.out, 40), 0xFFFFFFFFu);
    EXPECT_EQ(word(wav, 4), wav.size() - 8);
    EXPECT_EQ(word(wav, 40), wav.size() - 44);
    EXPECT_EQ(stream.out.substr(44), wav.substr(44));
    EXPECT_EQ(stream.out.substr(0, 40), wav.substr(0, 4) + stream.out.substr(4, 36));
    EXPECT_EQ(stream.out.substr(8, 32), wav.substr(8, 32));
}

} // namespace
} // namespace linkchecktest

namespace linkchecktest {
namespace {

// The shipped examples on generated images of their discs: each is accepted
// by the disc check, plays audio of its disc, and draws its timeline.
TEST_F(Render, TheExamplesPlayOnImagesOfTheirDiscs) {
    struct Case {
        const char* example;
        std::vector<uint32_t> tracks; // as the platform reports them
        uint32_t ident;
    } cases[] = {
        {"sea.link", simrun::kSeaDisc, 755},
        {"voyage.link", simrun::kVoyageDisc, 55015},
        {"harbour.link", simrun::kVoyageDisc, 55015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        discgen::DiscDesign design;
        design.tracks = c.tracks;
        design.title = c.example;
        std::string error;
        ASSERT_TRUE(discgen::SetIdent(design, c.ident, error)) << error;
        Disc(design);
        Outcome run = RunTool({"--play", "--image", "d.cue", "--render", "out.wav", "--timeline",
                               "t.svg", Example(c.example)});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("the file's ident: accepted"), std::string::npos) << run.out;
        std::ifstream in("out.wav", std::ios::binary);
        std::string wav(std::istreambuf_iterator<char>(in), {});
        std::vector<int16_t> samples((wav.size() - 44) / 2);
        std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
        std::vector<Span> played =
            Played(discgen::DecodeCounter(samples.data(), samples.size() / 2));
        EXPECT_FALSE(played.empty());
        EXPECT_TRUE(std::filesystem::file_size("t.svg") > 1000);
    }
}

// A disc swapped in cuts what plays there, and later plays sound from the
// new disc's audio: here a tone disc, which reads as no counter at all.
TEST_F(Render, ASwapCutsThePlayAndTheNextPlayIsTheNewDiscs) {
    Disc(ThreeTracks(discgen::Layout::Disc, discgen::Format::Binary, 0));
    discgen::DiscDesign tones;
    tones.tracks = {225};
    tones.content = discgen::Content::Tone;
    Disc(tones, "e");
    Write("p.link", "[commands]\nplay 1 0 0 0 1 0 2 0\nwait\ndelay 120\nplay 1 0 0 0 1 0 2 0\n");
    Outcome run = RunTool(
        {"--play", "--image", "d.cue", "--swap", "4", "e.cue", "--render", "out.wav", "p.link"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Span> runs = ReadBack();
    std::vector<Span> played = Played(runs);
    ASSERT_EQ(played.size(), 1u) << run.out;
    EXPECT_EQ(played[0].sample, 150 * kPerFrame);
    // The whole frames played from 3.001 s to the swap at 4 s: 74 of them.
    EXPECT_EQ(played[0].count, 74 * kPerFrame);
    uint64_t other = 0;
    for (const Span& span : runs)
        if (span.kind == Span::Other && span.at > linkcheck::SampleAt(4000)) other += span.count;
    // A count of samples in the render, not a time: the second disc's tone
    // fills the 150 frames after the swap, and a tone's sample now and then
    // reads as a counter's, so nine tenths of those samples is the floor.
    const uint64_t toneSamples = 150 * kPerFrame;
    EXPECT_GT(other, toneSamples * 9 / 10) << "samples of the second disc's tone after the swap";
}

} // namespace
} // namespace linkchecktest
