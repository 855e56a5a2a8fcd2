// Event stepping against millisecond stepping: the clock's jumps over passes
// that repeat must leave every line of the listing, every request of the
// JSON, every sample of the render and the timeline's picture as a run that
// steps each millisecond gives them.
#include <sstream>

#include "cddrive/rip/image.h"
#include "tests/linkcheck/harness.h"
#include "tests/support/test_disc.h"
#include "tools/linkcheck/play.h"

namespace linkchecktest {
namespace {

// Each case is played twice by ExpectSame, once stepping every millisecond and once jumping
// between events, and the two results must match. The tables fill this struct by position, so the
// order of the fields is part of every case: a new field belongs at the end, with a default, or
// later values shift into the wrong place. Values after the disc can be left out, which gives a
// run of up to 60 s with the counter starting at 0 and no events.
struct Case {
    const char* name;
    std::string file;           // an example's path, or a link file's text to write
    std::vector<uint32_t> disc; // --disc; with none, the small image below
    bool noDisc = false;        // --disc none
    // The time at which a run is cut if it has not ended by itself. Cases that cannot end, such as
    // a loop without a stop, rely on it to finish.
    uint64_t limitMs = 60'000;
    uint32_t tickStart = 0; // GetTickCount at the run's start
    uint32_t phaseMs = 0;
    // At a time of the run, a link file's text handed over, or a disc swapped
    // in: "e" the second image, "none" out.
    std::vector<std::pair<uint64_t, std::string>> handOffs = {}, swaps = {};
    // Goes to the settings of both runs alike, so the listing of requests is compared under the
    // same rule.
    bool everyRequest = false;
};

// What one run leaves to compare. The wav bytes stay empty when the case names a disc by its
// lengths or has none, as only the image branch of Play sets a render.
struct Runs {
    linkcheck::PlayRun run;
    std::string wav;
};

// Play builds and runs one case, ExpectSame compares its two ways of stepping, and Sheet supplies
// the discs. Files are written by name and reused or overwritten from one run to the next within a
// test.
class Stepping : public Folder {
  protected:
    // Runs the case stepping each millisecond or by events.
    Runs Play(const Case& c, bool millisecondSteps) {
        std::string path = c.file;
        // A line break tells link text from a path, so one-line text needs its closing "\n". Empty
        // text also counts as text: it gives a file with no commands, for cases whose commands all
        // arrive by hand-off.
        if (c.file.empty() || c.file.find('\n') != std::string::npos) {
            path = "case.link";
            Write(path, "[commands]\n" + c.file);
        }
        linkcheck::CheckedFile file = linkcheck::CheckFile(path, false);
        linkcheck::PlaySettings settings;
        settings.limitMs = c.limitMs;
        settings.tickStart = c.tickStart;
        settings.phaseMs = c.phaseMs;
        settings.millisecondSteps = millisecondSteps;
        settings.everyRequest = c.everyRequest;
        settings.drawTimeline = true;
        // The settings keep bare pointers to the image and to the wav stream, so both are declared
        // here, outside the branch, to live until PlayFile has returned.
        std::unique_ptr<cddrive::Image> image;
        std::ostringstream wav;
        // An empty disc list with discGiven set is how a run without a disc is asked for. A case
        // with neither a list nor noDisc falls to the image, the one branch that renders sound.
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
        // Owns the swapped-in images while the events point at them. The vector may move its
        // pointers as it grows, but the images themselves stay where they are.
        std::vector<std::unique_ptr<cddrive::Image>> swapped;
        for (size_t i = 0; i < c.handOffs.size(); ++i) {
            // The index keeps the hand-offs' files apart: then0.link, then1.link and so on.
            std::string name = "then" + std::to_string(i) + ".link";
            Write(name, "[commands]\n" + c.handOffs[i].second);
            linkcheck::RunEvent event;
            event.ms = c.handOffs[i].first;
            event.argument = name;
            event.file = linkcheck::CheckFile(name, false);
            settings.events.push_back(event);
        }
        for (const auto& [ms, disc] : c.swaps) {
            linkcheck::RunEvent event;
            event.kind = linkcheck::RunEvent::Kind::Swap;
            event.ms = ms;
            event.eject = disc == "none";
            // The second disc has tracks of 450 and 150 frames, 6 s and 2 s at 75 frames a second,
            // so its table differs from the first disc's.
            event.argument = disc == "none" ? disc : Sheet("e", {450, 150});
            if (!event.eject) {
                std::vector<cddrive::ImageMessage> messages;
                swapped.push_back(cddrive::OpenImage(event.argument, messages));
                event.tocGiven = true;
                event.toc = swapped.back()->Contents();
                event.image = swapped.back().get();
            }
            settings.events.push_back(event);
        }
        // Hand-offs and swaps were added in two separate loops, so their times have to be merged
        // into one order. The stable sort keeps a hand-off ahead of a swap at the same
        // millisecond, and equal times in the order the case lists them.
        std::stable_sort(settings.events.begin(), settings.events.end(),
                         [](const auto& a, const auto& b) { return a.ms < b.ms; });
        Runs runs{linkcheck::PlayFile(file, settings), {}};
        // The stream is filled while PlayFile runs, so its bytes can only be taken afterwards.
        runs.wav = wav.str();
        return runs;
    }

    // By default tracks of 4 s, 4 s and 2 s.
    std::string Sheet(const std::string& stem = "d",
                      std::vector<uint32_t> tracks = {300, 300, 155}) {
        std::string sheet = stem + ".cue";
        // A sheet already there is used as it is and the tracks argument is ignored, so within a
        // test one stem must mean one disc. It lets both runs of a case, and a swap to "e" made
        // twice, read the same files.
        if (std::filesystem::exists(sheet)) return sheet;
        testdisc::Write(testdisc::Design(std::move(tracks)), stem);
        return sheet;
    }

    // The run that steps each millisecond is the reference; the jumping run is held against it.
    void ExpectSame(const Case& c) {
        SCOPED_TRACE(c.name);
        Runs stepped = Play(c, true), jumped = Play(c, false);
        EXPECT_EQ(Text(jumped.run.timeline), Text(stepped.run.timeline));
        EXPECT_EQ(Text(jumped.run.requests), Text(stepped.run.requests));
        EXPECT_EQ(jumped.run.exitCode, stepped.run.exitCode);
        // Compared inside EXPECT_TRUE so that a failure prints a short message and not two whole
        // pictures; the render below is treated likewise, with its size checked first as a hint.
        EXPECT_TRUE(jumped.run.svg == stepped.run.svg) << "the timelines' pictures differ";
        EXPECT_EQ(jumped.wav.size(), stepped.wav.size());
        EXPECT_TRUE(jumped.wav == stepped.wav) << "the renders differ";
    }

    // Joins the lines into one text, so that a mismatch is reported as a difference between texts
    // with their line breaks.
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
    // The counter reaches 0 after 6001 ms of the run: 0xFFFFFFFF - 6000 + 6001 is 2 to the 32nd.
    // The case that adds 3000 wraps 3001 ms into the run.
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
        {"every request listed: only the passes that send nothing are jumped",
         "play 1 0 0 0 1 0 1 0\nwait\ndelay 130\nloop 1 0 0 0 1 0 0 30\ndelay 80\nstop\n",
         {},
         false,
         60'000,
         0,
         0,
         {},
         {},
         true},
        {"a hand-off during a wait, and one during a loop",
         "play 1 0 0 0 3 0 0 0\nwait\n",
         {},
         false,
         60'000,
         0,
         0,
         {{5'250, "loop 2 0 0 0 2 0 1 0\n"}, {9'100, "delay 60\nplay 3 0 0 0\n"}}},
        {"swaps during a play and a loop, and the disc out",
         "play 1 0 0 0 2 0 0 0\nwait\nloop 1 0 1 0 1 0 2 0\n",
         {},
         false,
         30'000,
         0,
         0,
         {},
         {{4'500, "e"}, {8'123, "none"}, {11'000, "e"}}},
    };
    for (const Case& c : cases)
        ExpectSame(c);
}

// The whole-program scenarios' runs, their second starts given as hand-offs.
TEST_F(Stepping, ScenarioRunsGiveWhatEveryMillisecondGives) {
    // A disc given by its lengths has no audio to render, so these cases compare the listing, the
    // requests, the exit code and the picture, while both wavs are empty.
    const std::vector<uint32_t> voyage = simrun::kVoyageDisc;
    // The two cases with empty text start without commands and get them at 9998 ms. With the
    // counter starting at 0xFFFFFFFF - 9999 it stands at 0xFFFFFFFE at the hand-off and is 0 again
    // at 10000 ms, so the wrap comes 2 ms after the new file.
    const Case cases[] = {
        {"a wait ends on the pass that finds the stretch played",
         "play 1 3 59 74 2 0 0 1\nwait\nstop\n", voyage},
        {"a play whose start is its end", "play 3 0 0 0 3 0 0 0\nwait\nstop\n", voyage},
        {"a delay handed over at x.999",
         "",
         voyage,
         false,
         15'000,
         0,
         0,
         {{9'998, "delay 120\nplay 1 0 0 0 1 0 1 0\n"}}},
        {"the same 1 ms before the counter wraps",
         "",
         voyage,
         false,
         15'000,
         0xFFFFFFFFu - 9999,
         0,
         {{9'998, "delay 120\nplay 1 0 0 0 1 0 1 0\n"}}},
        {"a loop lives until a stop ends it",
         "loop 1 0 0 0 1 0 1 0\n",
         voyage,
         false,
         14'000,
         0,
         0,
         {{5'500, "delay 60\n"}, {7'500, "pause\n"}, {9'500, "playpause\n"}, {12'500, "stop\n"}}},
        {"a wait after a pause holds until the next load",
         "play 1 0 0 0 2 0 0 0\npause\nwait\nstop\n",
         voyage,
         false,
         21'000,
         0,
         0,
         {{20'000, "playtrack 2\n"}}},
    };
    for (const Case& c : cases)
        ExpectSame(c);
}

} // namespace
} // namespace linkchecktest
