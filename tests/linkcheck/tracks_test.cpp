// linkcheck's table of a disc and its disc check without a run: generated rips
// in every layout against the layout they were made with, and a wrong ident
// refused alike whichever way the disc is given.
#include <fstream>
#include <regex>

#include "tests/linkcheck/harness.h"
#include "tests/support/test_disc.h"
#include "tools/discgen/disc.h"

namespace linkchecktest {
namespace {

using Tracks = Folder;

// Finds the first place where the name stands as a key with a string or a number after it. A
// string comes back with its quotes, so expected values need them too, and an empty string differs
// from a missing key, which gives "". Keys repeated for each track would yield only the first
// track's value. The name goes into the pattern unescaped, so it must be plain letters.
std::string Field(const std::string& json, const std::string& name) {
    std::smatch match;
    std::regex pattern("\"" + name + "\": (\"[^\"]*\"|[0-9]+)");
    return std::regex_search(json, match, pattern) ? match[1].str() : "";
}

// Every layout of one disc gives one table; its numbers are the plan's.
TEST_F(Tracks, TheTableOfARipIsTheLayoutItWasMadeWith) {
    discgen::DiscDesign design;
    design.tracks = {900, 750, 1200, 600};
    design.gap = 150;
    design.data = {4};
    design.title = "Four Winds";
    // Worked out before the loop picks a layout, so one set of expected numbers serves all three.
    const discgen::Plan plan = discgen::PlanOf(design);
    const discgen::Layout layouts[] = {discgen::Layout::Disc, discgen::Layout::TrackGapHead,
                                       discgen::Layout::TrackGapTail};
    std::string first;
    for (discgen::Layout layout : layouts) {
        SCOPED_TRACE(static_cast<int>(layout));
        design.layout = layout;
        // Starts each layout in an empty folder, so that no file of the layout before can be read
        // by mistake. The sheet keeps one path throughout because the table prints its name, and
        // the texts are compared whole.
        std::filesystem::remove_all("r");
        std::filesystem::create_directory("r");
        testdisc::Write(design, "r/d");
        Outcome json = RunTool({"--tracks", "--json", "--image", "r/d.cue"});
        ASSERT_EQ(json.status, 0) << json.err;
        for (size_t i = 0; i < plan.starts.size(); ++i) {
            SCOPED_TRACE(i);
            const bool last = i + 1 == plan.starts.size();
            const uint32_t end = last ? plan.leadout : plan.starts[i + 1];
            // A track runs to the next track's start, the last one to the leadout. The last
            // track's length is one frame short of what the rip holds: on the short test disc,
            // track 3 runs from 375 to 600, so ripLength is 225 and length 224.
            const std::string track =
                "{\"number\": " + std::to_string(i + 1) +
                ", \"audio\": " + (i == 3 ? "false" : "true") +
                ", \"start\": " + std::to_string(plan.starts[i]) +
                ", \"length\": " + std::to_string(end - plan.starts[i] - (last ? 1 : 0)) +
                ", \"ripLength\": " + std::to_string(end - plan.starts[i]) + "}";
            // The track's record is searched for as one piece of text, which ties each number to
            // its track but also fixes the order and spacing of the keys.
            EXPECT_NE(json.out.find(track), std::string::npos) << json.out;
        }
        EXPECT_EQ(Field(json.out, "leadout"), std::to_string(plan.leadout));
        EXPECT_EQ(Field(json.out, "ident"), std::to_string(discgen::IdentOf(plan)));
        EXPECT_EQ(Field(json.out, "toc"), "\"" + discgen::TocText(plan) + "\"");
        EXPECT_EQ(Field(json.out, "title"), "\"Four Winds\"");
        Outcome text = RunTool({"--tracks", "--image", "r/d.cue"});
        ASSERT_EQ(text.status, 0) << text.err;
        // The first layout's table becomes the reference; the later ones must equal it to the
        // byte.
        if (first.empty()) first = text.out;
        EXPECT_EQ(text.out, first);
    }
    // The ident a link file needs is the one line of the table it copies.
    EXPECT_NE(first.find("\nident=" + std::to_string(discgen::IdentOf(plan)) + " ("),
              std::string::npos)
        << first;
}

// The sheet's CATALOG and TITLE reach the table; --disc and --toc have neither.
TEST_F(Tracks, CatalogTitleAndTheDiscsOfOtherOptions) {
    testdisc::Write(testdisc::Design(testdisc::kShortTracks));
    std::string sheet;
    {
        // The generated sheet is read back so that c.cue can be the same disc with two lines put
        // on top; it names the same audio files, and no second rip is needed.
        std::ifstream in("d.cue", std::ios::binary);
        sheet.assign(std::istreambuf_iterator<char>(in), {});
    }
    Write("c.cue", "CATALOG 0724384960650\r\nTITLE \"Sea\"\r\n" + sheet);
    Outcome image = RunTool({"--tracks", "--image", "c.cue"});
    EXPECT_EQ(image.status, 0) << image.err;
    EXPECT_NE(image.out.find("c.cue: 3 tracks, title \"Sea\", catalog 0724384960650\n"),
              std::string::npos)
        << image.out;
    EXPECT_NE(image.out.find("(the rip holds 0:03.00, 225)"), std::string::npos) << image.out;

    // The same disc in two notations. --disc takes lengths as the drive reports them, the last one
    // a frame short: from 150, the starts are 300 and 375, and 375 + 224 + 1 gives the leadout
    // 600. --toc takes the first and last track number, the leadout, then the starts. The ident is
    // 600 - 150 - 1 = 449, or 5 s and 74 frames.
    Outcome disc = RunTool({"--tracks", "--disc", "150,75,224"});
    Outcome toc = RunTool({"--tracks", "--toc", "1 3 600 150 300 375"});
    for (const Outcome& run : {disc, toc}) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("no title, no catalog"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nident=449 (0:05.74): leadout 600 - start of track 1 150 - 1"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("\ntoc=1 3 600 150 300 375 "), std::string::npos) << run.out;
        // 0:02.00, 0:04.00 and 0:05.00 as MSF words: 0x200 + 0x400 + 0x500.
        EXPECT_NE(run.out.find("\nidentity=2816 "), std::string::npos) << run.out;
    }
    // Status 2 is for a call that cannot be served: a link file beside --tracks, no disc at all,
    // or a drive stated to be empty. A file that the disc check refuses gives status 1.
    EXPECT_EQ(RunTool({"--tracks", "s.link", "--disc", "150"}).status, 2);
    EXPECT_EQ(RunTool({"--tracks"}).status, 2);
    EXPECT_EQ(RunTool({"--tracks", "--disc", "none"}).status, 2);
}

// MusicBrainz takes a CD-Extra's audio session alone: its leadout 11400
// frames before the data track. A disc whose data track follows at once (no
// session gap in the rip), or comes first, keeps its one TOC.
TEST_F(Tracks, TheMusicBrainzTocOfACdExtraIsItsAudioSession) {
    // 15000 raw sectors of 2352 bytes, 200 s of disc. With the 150 frames before the first track,
    // the leadout is 15150 in each case.
    Write("x.bin", std::string(size_t{2352} * 15000, '\0'));
    // Sheet times become frames at 75 a second plus 150: 00:10:00 is 900 and 03:00:00 is 13650.
    // For the CD-Extra, 13650 - 11400 puts the audio session's leadout at 2250, after track 2's
    // start at 900. In the second case data starts at 1650, which leaves no room for 11400 frames.
    // The third has the first one's times, so only the data track's place differs.
    const struct {
        const char* what;
        const char* modes[3];
        const char* starts[3];
        std::string toc;
        std::string musicbrainz; // empty: the one toc= line serves both
    } cases[] = {
        {"a CD-Extra",
         {"AUDIO", "AUDIO", "MODE1/2352"},
         {"00:00:00", "00:10:00", "03:00:00"},
         "1 3 15150 150 900 13650",
         "1 2 2250 150 900"},
        {"data right after the audio",
         {"AUDIO", "AUDIO", "MODE1/2352"},
         {"00:00:00", "00:10:00", "00:20:00"},
         "1 3 15150 150 900 1650",
         ""},
        {"data first",
         {"MODE1/2352", "AUDIO", "AUDIO"},
         {"00:00:00", "00:10:00", "03:00:00"},
         "1 3 15150 150 900 13650",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three tracks lie in one file, so each INDEX 01 is a time within x.bin. The "TRACK 0"
        // prefix holds for single-digit numbers only.
        std::string sheet = "FILE x.bin BINARY\n";
        for (int i = 0; i < 3; ++i)
            sheet += "TRACK 0" + std::to_string(i + 1) + " " + c.modes[i] + "\nINDEX 01 " +
                     c.starts[i] + "\n";
        Write("x.cue", sheet);
        Outcome text = RunTool({"--tracks", "--image", "x.cue"});
        ASSERT_EQ(text.status, 0) << text.err;
        Outcome json = RunTool({"--tracks", "--json", "--image", "x.cue"});
        EXPECT_EQ(Field(json.out, "toc"), "\"" + c.toc + "\"");
        // The JSON has both keys in every case, with equal values when one TOC serves both uses.
        // The text prints a musicbrainz= line only when the two differ, so its absence is checked
        // as well.
        if (c.musicbrainz.empty()) {
            EXPECT_NE(text.out.find("\ntoc=" + c.toc + " (for --toc and MusicBrainz)\n"),
                      std::string::npos)
                << text.out;
            EXPECT_EQ(text.out.find("musicbrainz="), std::string::npos) << text.out;
            EXPECT_EQ(Field(json.out, "musicbrainzToc"), "\"" + c.toc + "\"");
        } else {
            EXPECT_NE(text.out.find("\ntoc=" + c.toc +
                                    " (for --toc)\nmusicbrainz=" + c.musicbrainz +
                                    " (MusicBrainz's TOC of a CD-Extra: the audio session "
                                    "alone, its leadout 11400 frames before the data track 3)\n"),
                      std::string::npos)
                << text.out;
            EXPECT_EQ(Field(json.out, "musicbrainzToc"), "\"" + c.musicbrainz + "\"");
        }
    }
}

// With a disc given and no --play, the ident is checked as the program checks
// it: a file one frame off is refused with both numbers and their sources.
TEST_F(Tracks, AWrongIdentIsRefusedWithoutPlay) {
    testdisc::Write(testdisc::Design(testdisc::kShortTracks));
    // The start of the message is the same for all three ways of giving the disc; only the source
    // named after it changes. --image and --toc subtract the start from the leadout, while --disc
    // adds up 150 + 75 + 224.
    const std::string drive = "the drive reports 449 (0:05.74, ";
    struct Case {
        std::vector<std::string> disc;
        std::string origin;
    } cases[] = {
        {{"--image", "d.cue"}, "d.cue: leadout 600 - start of track 1 150 - 1)"},
        {{"--toc", "1 3 600 150 300 375"},
         "--toc 1 3 600 150 300 375: leadout 600 - start of track 1 150 - 1)"},
        {{"--disc", "150,75,224"}, "--disc: the sum of its track lengths)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        // One frame off either way: the message names the rule behind it.
        const std::pair<uint32_t, std::string> offs[] = {
            {448u, ": the ident is one frame less than the drive reports, whose report already "
                   "leaves the disc's last frame out (a rip of N frames is ident N - 1, not N - "
                   "2); for this disc write ident=449"},
            {450u, ": the ident is one frame more than the drive reports, and the drive leaves a "
                   "disc's last frame out of its length (a rip of N frames is ident N - 1); for "
                   "this disc write ident=449"},
        };
        // The disc holds 600 - 150 = 450 frames and the drive reports 449. So 450 is the mistake
        // of counting every frame, and 448 that of taking the last frame off twice; each has its
        // own advice.
        for (const auto& [ident, rule] : offs) {
            // The ident has to stay on the third line, since the expected message points at
            // w.link:3:1.
            Write("w.link", "[cd]\r\nname=Sea\r\nident=" + std::to_string(ident) +
                                "\r\n[commands]\r\nplay\r\n");
            std::vector<std::string> args = {"--quiet"};
            args.insert(args.end(), c.disc.begin(), c.disc.end());
            args.push_back("w.link");
            Outcome run = RunTool(args);
            EXPECT_EQ(run.status, 1);
            // The whole output is compared, so under --quiet the refusal must be the only thing
            // printed.
            EXPECT_EQ(run.out, "w.link:3:1: error: the disc check refuses the file (code 9): "
                               "the file names ident " +
                                   std::to_string(ident) + " (" + linkcheck::LengthText(ident) +
                                   "), " + drive + c.origin + rule + "\n");
            // The same call again with JSON output; here it is enough that the refusal keeps its
            // code.
            args.insert(args.begin(), "--format=json");
            EXPECT_NE(RunTool(args).out.find("\"code\": 9"), std::string::npos);
        }
        // The counterpart: with ident 449 the same disc options accept the file and print nothing,
        // which shows that the refusals above come from the ident.
        Write("r.link", "[cd]\nident=449\n[commands]\nplay\n");
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), c.disc.begin(), c.disc.end());
        args.push_back("r.link");
        Outcome right = RunTool(args);
        EXPECT_EQ(right.status, 0) << right.out;
        EXPECT_EQ(right.out, "");
    }
    // The ident is the one accepted above, but an empty drive has no length to hold it against, so
    // the file is refused all the same.
    Write("n.link", "[cd]\nident=449\n[commands]\nplay\n");
    Outcome none = RunTool({"--quiet", "--disc", "none", "n.link"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("the drive cannot tell its disc's length"), std::string::npos)
        << none.out;
}

} // namespace
} // namespace linkchecktest
