// linkcheck with a disc image or a table of contents: the ident and name a
// link file for the disc starts with, the options that go together, and the
// timeline's picture.
#include <regex>

#include "tests/linkcheck/harness.h"
#include "tests/support/test_disc.h"
#include "tools/discgen/disc.h"
#include "tools/linkcheck/timeline.h"
#include "tools/linkcheck/toc.h"

namespace linkchecktest {
namespace {

using Image = Folder;

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The same disc as an image and as its table of contents has one ident; the
// image's title gives the name= line.
TEST_F(Image, IdentOfAnImageAndOfItsTableOfContents) {
    discgen::DiscDesign design;
    design.tracks = {18000, 14440, 22575};
    design.gap = 150;
    design.title = "A Long Voyage";
    testdisc::Write(design);
    discgen::Plan plan = discgen::PlanOf(design);
    // The platform reports the disc one frame short of its leadout.
    const std::string ident = "ident=" + std::to_string(plan.leadout - 150 - 1);

    Outcome image = RunTool({"--ident", "--image", "d.cue"});
    EXPECT_EQ(image.status, 0) << image.err;
    EXPECT_EQ(image.out, ident + "\nname=A Long Voyage\n");
    Outcome toc = RunTool({"--ident", "--toc", discgen::TocText(plan)});
    EXPECT_EQ(toc.status, 0) << toc.err;
    EXPECT_EQ(toc.out, ident + "\n");
}

// Without --play, an image or a table of contents is a disc to check the file
// against, as --disc is; the warning names where the disc came from.
TEST_F(Image, TheFileIsCheckedAgainstTheImagesDisc) {
    testdisc::Write(testdisc::Design(testdisc::kShortTracks));
    Write("s.link", "[commands]\nplaytrack 3\nplaytrack 4\n");
    const std::string disc = "a disc of 3 tracks (0:02.00, 0:01.00, 0:02.74; 449 frames)";
    struct Case {
        std::vector<std::string> args;
        std::string origin;
    } cases[] = {
        {{"-q", "--image", "d.cue", "s.link"}, "d.cue"},
        {{"-q", "--toc", "1 3 600 150 300 375", "s.link"}, "--toc 1 3 600 150 300 375"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        Outcome run = RunTool(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  "s.link: warning: no [cd] section: the file plays on any disc\n"
                  "s.link:3:1: warning: the drive refuses this stretch as out of range on " +
                      disc + " (" + c.origin + "): nothing plays\n");
    }
}

TEST_F(Image, TablesOfContentsThatNameNoDiscAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"1 3 55166 150 18150 32590", true},
        {"  1 1 400   150 ", true},
        {"2 3 9000 150 4000", true}, // a disc whose numbering starts at 2
        {"1 3 55166 150 18150", false},
        {"1 2 55166 150 18150 32590", false},
        {"1 2 5000 150 150", false},
        {"1 2 5000 150 6000", false},
        {"0 1 5000 150", false},
        {"1 100 5000 150", false},
        {"1 1 5000 x", false},
        {"1 1 5000 -150", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cddrive::Toc toc;
        std::string error;
        EXPECT_EQ(linkcheck::ParseToc(c.text, toc, error), c.accepted) << error;
        Outcome run = RunTool({"--ident", "--toc", c.text});
        EXPECT_EQ(run.status, c.accepted ? 0 : 2);
        EXPECT_EQ(run.err.find("FIRST LAST LEADOUT OFFSET") != std::string::npos, !c.accepted)
            << run.err;
    }
}

TEST_F(Image, OptionsThatDoNotGoTogether) {
    discgen::DiscDesign design;
    testdisc::Write(design);
    Write("p.link", "[commands]\nstop\n");
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--play", "--image", "d.cue", "--disc", "4:00", "p.link"}, "take one"},
        {{"--render", "o.wav", "p.link"}, "need --play"},
        {{"--play", "--disc", "4:00", "--render", "o.wav", "p.link"}, "--render needs --image"},
        {{"--play", "--image", "d.cue", "--timeline", "t.svg", "p.link", "p.link"},
         "give one FILE"},
        {{"--play", "--image", "d.cue", "--render", "-", "--format=json", "p.link"},
         "standard output"},
        {{"--play", "--image", "missing.cue", "p.link"}, "missing.cue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Outcome run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// One line for each stretch played, dashed for the loop's replays; a bar for
// each wait, delay and pause; each command marked with its line.
TEST_F(Image, TheTimelineDrawsStretchesHoldsAndCommands) {
    testdisc::Write(testdisc::Design(testdisc::kShortTracks));
    Write("p.link", "[commands]\nplay 1 0 0 0 2 0 0 0\nwait\nloop 2 0 0 0 2 0 0 30\n"
                    "delay 120\npause\ndelay 60\nstop\n");
    Outcome run = RunTool({"-q", "--play", "--image", "d.cue", "--timeline", "t.svg", "p.link"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in("t.svg");
    std::string svg(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // The legend shows a dashed line too.
    size_t replays = Count(svg, "stroke-dasharray=\"6,3\"/>") - 1;
    EXPECT_GE(replays, 3u) << "a 0.4 s loop under 2 s of delay";
    EXPECT_EQ(Count(svg, "<polyline") - replays, 2u) << "the play and the loop's first stretch";
    for (const char* label :
         {">2: play</text>", ">3: wait</text>", ">4: loop</text>", ">5: delay</text>",
          ">6: pause</text>", ">7: delay</text>", ">8: stop</text>", ">track 3</text>"})
        EXPECT_EQ(Count(svg, label), 1u) << label;
    EXPECT_EQ(Count(svg, "fill=\"#e0a040\"><title>"), 2u) << "two delays";
    EXPECT_EQ(Count(svg, "fill=\"#7fb07f\"><title>"), 1u) << "one wait";
    EXPECT_EQ(Count(svg, "fill=\"#a0a0a0\"><title>"), 1u) << "one pause";
}

// The title names the disc as well as the file; the axis keeps to a dozen
// ticks or so however long the run.
TEST_F(Image, TheTimelinesTitleAndAxis) {
    testdisc::Write(testdisc::Design(testdisc::kShortTracks));
    Write("p.link", "[commands]\nplay\n");
    Outcome run = RunTool({"--play", "--image", "d.cue", "--timeline", "t.svg", "p.link"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in("t.svg");
    std::string svg(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(svg.find(">linkcheck --play p.link on d.cue: a disc of 3 tracks (0:02.00, 0:01.00, "
                       "0:02.74; 449 frames)</text>"),
              std::string::npos)
        << svg;
    for (uint64_t endMs : {0ull, 12000ull, 13000ull, 3600000ull, 7800000ull, 7201000ull,
                           86400000ull, 600000000ull}) {
        SCOPED_TRACE(endMs);
        uint64_t step = linkcheck::AxisStep(endMs);
        EXPECT_LE(endMs / step, 12u);
        EXPECT_EQ(step % 1000, 0u);
    }
    EXPECT_EQ(linkcheck::AxisStep(12000), 1000u);
    EXPECT_EQ(linkcheck::AxisStep(7800000), 1200000u); // 2 h 10 min: seven ticks of 20 min
}

} // namespace
} // namespace linkchecktest
