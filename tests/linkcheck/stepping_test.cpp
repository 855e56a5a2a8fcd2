// Event stepping against millisecond stepping: the clock's jumps over passes
// that repeat must leave every line of the listing, every request of the
// JSON, every sample of the render and the timeline's picture as a run that
// steps each millisecond gives them.
#include <sstream>

#include "cddrive/rip/image.h"
#include "tests/linkcheck/harness.h"
#include "tools/discgen/disc.h"
#include "tools/linkcheck/play.h"

namespace linkchecktest {
namespace {

struct Case {
    const char* name;
    std::string file;           // an example's path, or a link file's text to write
    std::vector<uint32_t> disc; // --disc; with none, the small image below
    bool noDisc = false;        // --disc none
    uint64_t limitMs = 60'000;
    uint32_t tickStart = 0; // GetTickCount at the run's start
    uint32_t phaseMs = 0;
};

struct Runs {
    linkcheck::PlayRun run;
    std::string wav;
};

class Stepping : public Folder {
  protected:
    // Runs the case stepping each millisecond or by events.
    Runs Play(const Case& c, bool millisecondSteps) {
        std::string path = c.file;
        if (c.file.find('\n') != std::string::npos) {
            path = "case.link";
            Write(path, "[commands]\n" + c.file);
        }
        linkcheck::CheckedFile file = linkcheck::CheckFile(path, false);
        linkcheck::PlaySettings settings;
        settings.limitMs = c.limitMs;
        settings.tickStart = c.tickStart;
        settings.phaseMs = c.phaseMs;
        settings.millisecondSteps = millisecondSteps;
        settings.drawTimeline = true;
        std::unique_ptr<cddrive::Image> image;
        std::ostringstream wav;
        if (!c.disc.empty() || c.noDisc) {
            settings.discGiven = true;
            settings.disc = c.disc;
        } else {
            std::vector<cddrive::ImageMessage> messages;
            image = cddrive::OpenImage(Sheet(), messages);
            EXPECT_TRUE(image);
            settings.tocGiven = true;
            settings.toc = image->Contents();
            settings.discName = "d.cue";
            settings.image = image.get();
            settings.render = &wav;
        }
        Runs runs{linkcheck::PlayFile(file, settings), {}};
        runs.wav = wav.str();
        return runs;
    }

    // Tracks of 4 s, 4 s and 2 s.
    std::string Sheet() {
        if (std::filesystem::exists("d.cue")) return "d.cue";
        discgen::DiscDesign design;
        design.tracks = {300, 300, 155};
        std::vector<std::string> written;
        std::string error;
        EXPECT_TRUE(discgen::WriteDisc(design, "d", written, error)) << error;
        return "d.cue";
    }

    void ExpectSame(const Case& c) {
        SCOPED_TRACE(c.name);
        Runs stepped = Play(c, true), jumped = Play(c, false);
        EXPECT_EQ(Text(jumped.run.timeline), Text(stepped.run.timeline));
        EXPECT_EQ(Text(jumped.run.requests), Text(stepped.run.requests));
        EXPECT_EQ(jumped.run.exitCode, stepped.run.exitCode);
        EXPECT_TRUE(jumped.run.svg == stepped.run.svg) << "the timelines' pictures differ";
        EXPECT_EQ(jumped.wav.size(), stepped.wav.size());
        EXPECT_TRUE(jumped.wav == stepped.wav) << "the renders differ";
    }

    static std::string Text(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

TEST_F(Stepping, ExamplesGiveWhatEveryMillisecondGives) {
    const Case cases[] = {
        {"voyage", Example("voyage.link"), simrun::kVoyageDisc},
        {"voyage, phase 999", Example("voyage.link"), simrun::kVoyageDisc, false, 600'000, 0, 999},
        {"harbour", Example("harbour.link"), simrun::kVoyageDisc, false, 600'000},
        {"sea", Example("sea.link"), simrun::kSeaDisc},
        {"tones, on the small image", Example("tones.link"), {}},
    };
    for (const Case& c : cases)
        ExpectSame(c);
}

// The places where a jump could overshoot: a change that comes inside a pass,
// a clock that wraps, a play that cannot end, passes that change the drive.
TEST_F(Stepping, TrickyRunsGiveWhatEveryMillisecondGives) {
    const uint32_t nearWrap = 0xFFFFFFFFu - 6000;
    const Case cases[] = {
        {"a delay ending mid-pass, a loop polled in the same pass",
         "loop 1 0 0 0 1 0 1 0\ndelay 130\nstop\n",
         {}},
        {"the same a phase later",
         "loop 1 0 0 0 1 0 1 0\ndelay 130\nstop\n",
         {},
         false,
         60'000,
         0,
         517},
        {"GetTickCount wraps during a delay",
         "play 1 0 0 0 2 0 0 0\ndelay 300\nwait\n",
         {},
         false,
         60'000,
         nearWrap},
        {"GetTickCount wraps during a wait",
         "play 1 0 0 0 3 0 0 0\nwait\nstop\n",
         {},
         false,
         60'000,
         nearWrap + 3000},
        {"a play ending while paused",
         "play 1 0 0 0 3 0 1 0\ndelay 60\npause\ndelay 600\nplaypause\nwait\n",
         {}},
        {"a wait that a pause holds until the limit",
         "play 1 0 0 0 2 0 0 0\npause\nwait\n",
         {},
         false,
         25'000},
        {"a loop that the limit cuts", "loop 2 0 1 0 2 0 3 0\n", {}, false, 30'000},
        {"a loop of nothing, replayed every pass", "loop 1 0 1 0 1 0 1 0\n", {}, false, 6'000},
        {"a loop refused for want of a disc, asked again each second",
         "loop 1 0 0 0 1 0 1 0\n",
         {},
         true,
         12'000},
        {"a script with nothing to play", "stop\n", {}},
    };
    for (const Case& c : cases)
        ExpectSame(c);
}

} // namespace
} // namespace linkchecktest
