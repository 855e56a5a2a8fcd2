// The timeline picture and the run's listing say every refusal: a play the
// drive refused, a loop that ended on one, a file dropped at load; labels
// keep apart however many come at once, and a title of any length fits.
#include <regex>

#include "tests/linkcheck/harness.h"
#include "tools/linkcheck/timeline.h"

namespace linkchecktest {
namespace {

using Timeline = Folder;

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each refusal is in the picture in red with its reason, once for a run of
// the same (a loop asked again each second); a file dropped at load says
// its code and why across the chart, which is otherwise empty.
TEST_F(Timeline, MarksEveryRefusalWithItsReason) {
    const std::string kDisc = "0:04.00,0:04.00";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> disc;
        std::vector<std::string> shown; // each in the picture exactly once
    } cases[] = {
        {"plays the drive refused",
         "[commands]\nplay 5 0 0 0 5 0 1 0\nplaytrack 7\nplay 1 0 0 0 1 0 1 0\nwait\n",
         {"--disc", kDisc},
         {">2: play refused: out of range: not on the disc</text>",
          ">3: playtrack refused: out of range: not on the disc</text>",
          "<title>2: the drive refuses the play: MCI error 282, out of range: not on the disc "
          "(play  track 5 0:00.00 -&gt; track 5 0:01.00)</title>"}},
        {"a loop that ended at once",
         "[commands]\nloop 9 0 0 0 9 0 1 0\n",
         {"--disc", kDisc},
         {">2: loop ended at once: out of range: not on the disc</text>"}},
        {"a loop asked again each second",
         "[commands]\nloop 1 0 0 0 1 0 1 0\n",
         {"--disc", "none", "--for", "8"},
         {">2: loop refused: no disc in the drive, or its door open</text>"}},
        {"a file the parser refuses",
         "[commands]\nplay 1 0\n",
         {"--disc", kDisc},
         {">file dropped at load (code 8)</text>",
          ">the program drops the file at load: refused by the parser: play: start second "
          "missing (code 8, opcode 1, detail 3)</text>"}},
        {"a file the disc check refuses",
         "[cd]\nident=150\n[commands]\nplay\n",
         {"--disc", kDisc},
         {">file dropped at load (code 9)</text>",
          "fill=\"#c01010\">the program drops the file at load: the disc check refuses the file: "
          "the drive reports 600 frames"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("r.link", c.file);
        std::vector<std::string> args = {"-q", "--play", "--timeline", "r.svg"};
        args.insert(args.end(), c.disc.begin(), c.disc.end());
        args.push_back("r.link");
        RunTool(args);
        std::string svg = Read("r.svg");
        for (const std::string& part : c.shown)
            EXPECT_EQ(Count(svg, part), 1u) << part << "\n" << svg;
    }
}

struct Label {
    double left, right, y;
    std::string text;
};

// The labels under the bands with their extents, by the picture's own measure
// of a character (6.5 px at 11 px).
std::vector<Label> Labels(const std::string& svg) {
    std::vector<Label> labels;
    const std::regex text("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\" fill=\"#(?:802020|c01010)\""
                          "([^>]*)>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it) {
        double x = std::stod((*it)[1]), width = 6.5 * double((*it)[4].length());
        bool leftward = (*it)[3].str().find("text-anchor=\"end\"") != std::string::npos;
        if ((*it)[4] == "refused") continue; // the legend's
        labels.push_back(
            {leftward ? x - width : x, leftward ? x : x + width, std::stod((*it)[2]), (*it)[4]});
    }
    return labels;
}

// Many marks at one time, and long ones at the right edge: no two labels of
// a row run into each other.
TEST(TimelinePicture, LabelsNeverRunIntoEachOther) {
    std::vector<linkcheck::TimelineMark> marks;
    for (uint32_t line = 2; line < 9; ++line)
        marks.push_back({3000, line, 1, "play", "play  track 1 0:00.00 -> end of disc"});
    // A long label at the right edge stands to the left of its line, over the one before.
    marks.push_back({8000, 11, 5, "pause", ""});
    marks.push_back({9500, 9, 1, "play refused: out of range: not on the disc", "", true});
    marks.push_back({9900, 10, 4, "stop", ""});
    marks.push_back({9990, 0, 0, "cut at the limit", ""});
    std::string svg = linkcheck::DrawTimeline(marks, {}, {150, 450}, 750, 10000, "p.link");
    std::vector<Label> labels = Labels(svg);
    ASSERT_EQ(labels.size(), marks.size()) << svg;
    for (size_t a = 0; a < labels.size(); ++a)
        for (size_t b = a + 1; b < labels.size(); ++b) {
            if (labels[a].y != labels[b].y) continue;
            EXPECT_TRUE(labels[a].right <= labels[b].left || labels[b].right <= labels[a].left)
                << labels[a].text << " and " << labels[b].text << " at y " << labels[a].y;
        }
    for (const Label& label : labels) {
        EXPECT_GE(label.left, 0) << label.text;
        EXPECT_LE(label.right, 1200) << label.text;
    }
}

// A title of any length stays inside the picture: wrapped at blanks, a word
// too long for a line cut, three lines at most and an ellipsis for the rest;
// the whole of it on hover.
TEST(TimelinePicture, TheTitleFitsAtAnyLength) {
    const std::string longName(300, 'n');
    for (const std::string& title :
         {std::string("p.link on no disc"), longName + ".link on no disc",
          "a " + std::string(40, 'w') + " title of many words " + std::string(400, 'x')}) {
        SCOPED_TRACE(title.size());
        std::string svg = linkcheck::DrawTimeline({}, {}, {}, 0, 1000, title);
        EXPECT_NE(svg.find("<title>linkcheck --play " + title + "</title>"), std::string::npos);
        const std::regex line("<text x=\"80.0\" y=\"[0-9.]+\" font-size=\"14\" "
                              "font-weight=\"bold\">([^<]*)</text>");
        std::vector<std::string> lines;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line);
             it != std::sregex_iterator(); ++it)
            lines.push_back((*it)[1]);
        ASSERT_GE(lines.size(), 1u);
        EXPECT_LE(lines.size(), 3u);
        for (const std::string& text : lines)
            EXPECT_LE(80 + 8.6 * double(text.size()), 1160) << text;
        const bool whole = title.size() < 300;
        EXPECT_EQ(lines.back().size() >= 3 && lines.back().substr(lines.back().size() - 3) == "...",
                  !whole);
    }
}

// Names with control bytes or bytes that are not UTF-8 (a Windows code page)
// leave the picture valid XML in UTF-8: they are written as \xNN.
TEST(TimelinePicture, BytesThatAreNotTextAreEscaped) {
    std::string svg =
        linkcheck::DrawTimeline({}, {}, {}, 0, 1000, "caf\xe9 \x1b[31m<b>.link on no disc");
    EXPECT_NE(svg.find(">linkcheck --play caf\\xE9 \\x1B[31m&lt;b&gt;.link on no disc</text>"),
              std::string::npos)
        << svg;
}

// The listing says once what a refused pause is: the loop's pass pausing a
// drive that has stopped, and a pause command on a drive that is not playing.
TEST_F(Timeline, TheListingSaysWhatARefusedPauseIs) {
    Write("l.link", "[commands]\nloop 1 0 0 0 1 0 0 30\ndelay 180\nstop\npause\n");
    Outcome run = RunTool({"--play", "--disc", "0:04.00", "l.link"});
    EXPECT_GE(Count(run.out, "MCI_PAUSE flags=0x0002 -> 262\n"), 4u) << run.out;
    EXPECT_EQ(Count(run.out, "MCI_PAUSE flags=0x0002 -> 262\n  (the loop's pass: the player found "
                             "the drive not playing, so it pauses it and plays the stretch "
                             "again"),
              1u)
        << run.out;
    EXPECT_EQ(Count(run.out, "MCI_PAUSE flags=0x0002 -> 262\n  (a pause of a drive that is not "
                             "playing: it has nothing to pause"),
              1u)
        << run.out;
}

} // namespace
} // namespace linkchecktest
