// linkcheck --play: the whole program on the simulated platform with the
// virtual drive, its timeline, how the run ends, and the disc it plays.
#include <regex>

#include "cddrive/drivetext.h"
#include "tests/linkcheck/harness.h"
#include "tools/linkcheck/play.h"

namespace linkchecktest {
namespace {

using Play = Folder;

// A disc as --disc takes it: "4:00.00,3:12.40,5:01.00".
std::string DiscArgument(const std::vector<uint32_t>& tracks) {
    // The comma hangs on whether anything has been written yet, so the first track gets none in
    // front: 18000 and 14440 frames give "4:00.00,3:12.40". An empty list gives an empty string,
    // which ParseDisc refuses; an empty drive has to be asked for as "none".
    std::string text;
    for (uint32_t frames : tracks)
        text.append(text.empty() ? "" : ",").append(linkcheck::LengthText(frames));
    return text;
}

// The timeline shows the load, each command at the time it ran with the
// requests it sent, a wait's polls folded into one line, the quit and the
// program's own stop and close.
TEST_F(Play, TimelineOfAShortScript) {
    // The ident is the disc's length in frames, 75 to the second, so 150 matches the 0:02.00
    // handed to --disc; any other pair would be refused at the load. Three lines come before the
    // first command, which is why the listing numbers the commands 4, 5 and 6.
    Write("p.link", "[cd]\nident=150\n[commands]\nplay 1 0 0 0 1 0 1 0\nwait\nstop\n");
    Outcome run = RunTool({"--play", "--disc", "0:02.00", "p.link"});
    EXPECT_EQ(run.status, 0);
    // The numbers hang together, so a change in timing moves several lines at once. The play
    // starts at 3.001 s and lasts one second. The wait polls once a millisecond: first at 3.003 s,
    // then 997 more times up to 4.000 s, and the poll at 4.001 s finds the drive stopped. The
    // length is read in MSF, and the format is set to TMSF before the play because its positions
    // name tracks. The second MCI_STOP is the program's own at its end, not the script's.
    EXPECT_EQ(run.out, "p.link: ident 150 (0:02.00), no name, 3 commands\n"
                       "4: play  track 1 0:00.00 -> track 1 0:01.00\n"
                       "5: wait\n"
                       "6: stop\n"
                       "play: a disc of 1 track (0:02.00; 150 frames); time limit 14400 s; "
                       "phase 0 ms: the file is loaded 0 ms into a second of the program's "
                       "clock, so a delay among its first commands lasts near the longest of "
                       "its window (--phase 0 to 999 chooses)\n"
                       "  3.001s [0] MCI_OPEN flags=0x2002 -> 0 = device 1\n"
                       "  3.001s [1] MCI_SET flags=0x0400 format=MSF -> 0\n"
                       "  3.001s [1] MCI_STATUS flags=0x0102 item=LENGTH -> 0 = 0:02.00\n"
                       "3.001s load: the drive reports 150 frames, the file's ident: accepted\n"
                       "3.001s 4: play  track 1 0:00.00 -> track 1 0:01.00\n"
                       "  3.001s [1] MCI_SET flags=0x0400 format=TMSF -> 0\n"
                       "  3.001s [1] MCI_PLAY flags=0x000C from=T1 0:00.00 to=T1 0:01.00 -> 0\n"
                       "3.002s 5: wait\n"
                       "  3.003s [1] MCI_STATUS flags=0x0100 item=MODE -> 0 = PLAY\n"
                       "  (the same again 997 times, to 4.000s)\n"
                       "  4.001s [1] MCI_STATUS flags=0x0100 item=MODE -> 0 = STOP\n"
                       "4.002s 6: stop\n"
                       "  4.002s [1] MCI_STOP flags=0x0000 -> 0\n"
                       "4.003s script ended\n"
                       "4.004s quit (WM_COMMAND 4): the script has ended and no loop is active\n"
                       "  4.005s [1] MCI_STOP flags=0x0000 -> 0\n"
                       "  4.005s [1] MCI_CLOSE flags=0x0000 -> 0\n"
                       "4.005s program ended, exit code 0\n");
    // Quiet is quiet: a run with no problem prints nothing.
    Outcome quiet = RunTool({"--quiet", "--play", "--disc", "0:02.00", "p.link"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

// A run that does not end by itself ends at the time limit, says what was
// still going on, and says on standard error, -q too, that the limit cut it.
TEST_F(Play, TheTimeLimitEndsWhatNeverEnds) {
    struct Case {
        const char* what;
        // Appended to a common header whose ident fits the two-second disc, so that each case gets
        // past the disc check. A delay counts 60 ticks to the second, so 3600 ticks are about a
        // minute, far beyond the limit of 6 s.
        std::string commands;
        // Seconds as text, passed to --for, which takes fractions too. The load comes just after 3
        // s: a limit of 2 falls before it, and 3.5 falls half a second into a play of the whole
        // two-second disc.
        std::string limit;
        // The limit and what was going on when it struck. The message on standard error and the
        // quit line of the timeline share these words, so one string checks both.
        std::string still;
    } cases[] = {
        {"a loop outlives its script", "loop 1 0 0 0 1 0 0 74\n", "6", "6 s, a loop still active"},
        {"a wait after a pause never ends", "play 1 0 0 0\npause\nwait\n", "6",
         "6 s, the script still running"},
        {"a long delay", "delay 3600\n", "6", "6 s, the script still running"},
        {"a play that outlasts the limit", "play 1 0 0 0\n", "3.5",
         "3.5 s, the drive still playing"},
        {"a limit before the load", "stop\n", "2", "2 s, before the file was loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("p.link", "[cd]\nident=150\n[commands]\n" + c.commands);
        for (bool quiet : {false, true}) {
            // Built anew for each pass, because the quiet pass slips -q in before the file name.
            std::vector<std::string> args = {"--play", "--disc", "0:02.00", "--for", c.limit};
            if (quiet) args.push_back("-q");
            args.push_back("p.link");
            Outcome run = RunTool(args);
            // A cut run has a status of its own, apart from 1 for a refused file and 2 for a
            // command line that cannot be used.
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.err, "p.link: the run was cut at the time limit of " + c.still +
                                   "; --for SECONDS sets the limit\n");
            // Standard error has been checked for both passes by now; the timeline checked below
            // is printed in the loud pass.
            if (quiet) continue;
            std::vector<std::string> lines = LinesOf(run.out);
            // An assertion that stops the test, since lines.back() below needs at least one line.
            ASSERT_GE(lines.size(), 4u);
            EXPECT_NE(run.out.find("s quit (WM_COMMAND 4): time limit of " + c.still + "\n"),
                      std::string::npos)
                << run.out;
            // The limit asks the program to quit rather than breaking it off, so the timeline
            // still closes with the program's own exit code 0 although the tool returns 3.
            EXPECT_NE(lines.back().find("s program ended, exit code 0"), std::string::npos)
                << lines.back();
        }
    }
}

// After the script, the run goes on while the drive plays, as the program's
// window stays: the quit comes once the play has played out.
TEST_F(Play, APlayAtTheScriptsEndPlaysOut) {
    // The play runs seven seconds from 3.001 s, so it is over at 10.001 s. With no wait in the
    // script, the script itself is done at 3.002 s, and the gap between the two times is what this
    // test is about. The ident of 750 frames is the ten-second disc given below.
    Write("p.link", "[cd]\nident=750\n[commands]\nplay 1 0 0 0 1 0 7 0\n");
    Outcome run = RunTool({"--play", "--disc", "0:10.00", "p.link"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3.002s script ended; the drive plays on to its stretch's end\n"
                           "10.001s quit (WM_COMMAND 4): the script has ended and no loop is "
                           "active\n"),
              std::string::npos)
        << run.out;
}

// What the program drops without a word is a refusal here, with its code.
TEST_F(Play, RefusedLoadsAreErrors) {
    Write("p.link", "[cd]\nident=150\n[commands]\nplay 1 0 0 0\n");
    // This play breaks off after two numbers, the start track and minute, so the parser misses the
    // start second, its third number.
    Write("bad.link", "[cd]\nident=150\n[commands]\nplay 1 0\n");
    // Five seconds are 375 frames against the 150 that the file names.
    Outcome wrongDisc = RunTool({"--play", "--disc", "0:05.00", "p.link"});
    EXPECT_EQ(wrongDisc.status, 1);
    // Kept in one string because the same words must turn up in three places: the load line of the
    // timeline, the closing error line and the message of the JSON diagnostic.
    const std::string refusal = "the disc check refuses the file: the drive reports 375 frames "
                                "(0:05.00), the file names 150 (0:02.00) (code 9)";
    EXPECT_NE(wrongDisc.out.find("3.001s load: " + refusal +
                                 "\n3.002s quit (WM_COMMAND 4): no script to play\n"),
              std::string::npos)
        << wrongDisc.out;
    EXPECT_EQ(LinesOf(wrongDisc.out).back(), "p.link: error: " + refusal);
    Outcome quiet = RunTool({"-q", "--play", "--disc", "0:05.00", "p.link"});
    EXPECT_EQ(quiet.status, 1);
    // Quiet drops the timeline but keeps the error, and the whole output is compared so that
    // nothing else slips through.
    EXPECT_EQ(quiet.out, "p.link: error: " + refusal + "\n");

    // With no disc in the drive its length cannot be read, so the check fails on the drive's error
    // before there is any length to compare with the ident.
    Outcome noDisc = RunTool({"--play", "--disc", "none", "p.link"});
    EXPECT_EQ(noDisc.status, 1);
    EXPECT_NE(noDisc.out.find("the drive cannot tell its disc's length (MCI error 276)"),
              std::string::npos);

    Outcome json = RunTool({"--format=json", "--play", "--disc", "0:05.00", "p.link"});
    EXPECT_EQ(json.status, 1);
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test of the beginning of the output.
    EXPECT_EQ(
        json.out.rfind("{\"file\": \"p.link\", \"loaded\": false, \"status\": {\"code\": 9, ", 0),
        0u)
        << json.out;
    EXPECT_NE(json.out.find("\"diagnostics\": [{\"line\": 0, \"column\": 0, \"severity\": "
                            "\"error\", \"message\": \"" +
                            refusal + "\"}]"),
              std::string::npos);

    // A parse error, too, is reported at the load, and the program then quits for want of a script
    // just as it does after a failed disc check.
    Outcome parse = RunTool({"--play", "--disc", "0:02.00", "bad.link"});
    EXPECT_EQ(parse.status, 1);
    EXPECT_NE(
        parse.out.find(
            "load: refused by the parser: play: start second missing (code 8, opcode 1, detail 3)\n"
            "3.002s quit (WM_COMMAND 4): no script to play\n"),
        std::string::npos)
        << parse.out;
}

// The program's ticks are whole seconds: --phase chooses where in a second the
// load comes, so both ends of a delay's window can be heard; the header says
// which the run assumes.
TEST_F(Play, ThePhaseChoosesWhereInTheSecondTheScriptStarts) {
    // Without a [cd] section the file plays on any disc. The twenty-second disc outlasts the
    // delay, so the drive is still playing when the stop comes.
    Write("p.link", "[commands]\nplay 1 0 0 0\ndelay 240\nstop\n");
    struct Case {
        const char* phase;
        const char* play;
        const char* end;
    } cases[] = {
        {"0", "3.001s 2: play", "near the longest of its window"},
        {"900", "3.901s 2: play", "near the shortest of its window"},
    };
    // A delay of 240 ticks is four seconds of 60 ticks, but the clock moves in whole seconds. From
    // phase 0 the script starts at 3.001 s and stops at 8.002 s, about five seconds on; from phase
    // 900 it starts at 3.901 s and the delay lasts about 4.1 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        Outcome run = RunTool({"--play", "--disc", "0:20.00", "--phase", c.phase, "p.link"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("; phase " + std::string(c.phase) + " ms: the file is loaded " +
                               c.phase +
                               " ms into a second of the program's clock, so a delay "
                               "among its first commands lasts " +
                               c.end),
                  std::string::npos)
            << run.out;
        // The leading newline ties the match to the start of a line, so the time is compared
        // whole.
        EXPECT_NE(run.out.find(std::string("\n") + c.play), std::string::npos) << run.out;
        // Either way the delay ends on the same whole second.
        EXPECT_NE(run.out.find("\n8.002s 4: stop\n"), std::string::npos) << run.out;
    }
    // The phase must be a number from 0 to 999, and 1000 is the first value past that range. Each
    // of these is an error of the command line, hence status 2.
    for (const char* bad : {"1000", "-1", "x", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RunTool({"--play", "--phase", bad, "p.link"}).status, 2);
    }
    // A phase means nothing without a run, so --phase is refused when --play is missing.
    EXPECT_EQ(RunTool({"--phase", "10", "p.link"}).status, 2);
}

// The whole JSON object is compared, so a new or moved member shows up here. With no ident to
// check, the load sends no length request: after the open comes the script's own stop at 3001 ms,
// then the stop and close of the program's end at 3004 ms.
TEST_F(Play, JsonCarriesTheRequests) {
    Write("s.link", "[commands]\nstop\n");
    Outcome run = RunTool({"--format=json", "--play", "--disc", "0:02.00", "s.link"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "{\"file\": \"s.link\", \"loaded\": true, "
        "\"status\": {\"code\": 0, \"opcode\": 0, \"word\": null, \"detail\": 0, \"line\": 3, "
        "\"column\": 1}, "
        "\"ident\": 0, \"name\": \"\", "
        "\"commands\": [{\"line\": 2, \"word\": \"stop\", \"opcode\": 4, \"numbers\": [0, 0, 0, 0, "
        "0, 0, 0, 0]}], "
        "\"diagnostics\": [{\"line\": 0, \"column\": 0, \"severity\": \"warning\", "
        "\"message\": \"no [cd] section: the file plays on any disc\"}], "
        "\"requests\": [{\"ms\": 3001, \"device\": 0, \"msg\": 2051, \"flags\": 8194, \"result\": "
        "0, \"return\": 1}, "
        "{\"ms\": 3001, \"device\": 1, \"msg\": 2056, \"flags\": 0, \"result\": 0}, "
        "{\"ms\": 3004, \"device\": 1, \"msg\": 2056, \"flags\": 0, \"result\": 0}, "
        "{\"ms\": 3004, \"device\": 1, \"msg\": 2052, \"flags\": 0, \"result\": 0}]}\n");
}

// Folding leaves out no request: each folded one stands for itself and its
// repeats, and --every-request lists them all.
TEST_F(Play, FoldedRequestsCountEveryRequest) {
    Write("p.link",
          "[cd]\nident=150\n[commands]\nplay 1 0 0 0 1 0 1 0\nwait\nloop 1 0 0 0 1 0 0 30\n");
    std::vector<std::string> args = {"--format=json", "--play", "--disc", "0:02.00",
                                     "--for",         "9",      "p.link"};
    // The default folds repeats. The second run differs by --every-request alone, so the two
    // totals can be compared one to one.
    std::string folded = RunTool(args).out;
    args.insert(args.begin(), "--every-request");
    std::string every = RunTool(args).out;
    // Counts the matches of the pattern. With addRepeats, an entry that carries a repeat count
    // stands for itself and its repeats: "repeat": 997 adds 998, an entry without one adds 1.
    auto count = [](const std::string& json, const std::regex& pattern, bool addRepeats) {
        size_t total = 0;
        for (auto it = std::sregex_iterator(json.begin(), json.end(), pattern);
             it != std::sregex_iterator(); ++it)
            total += addRepeats && (*it)[1].matched ? 1 + std::stoul((*it)[1]) : 1;
        return total;
    };
    // The lazy part stops at the first "repeat" member, if there is one, and captures its number.
    // No part of the pattern can cross a closing brace, so a count is not taken from the next
    // object.
    const std::regex request("\\{\"ms\": [0-9]+[^}]*?(?:\"repeat\": ([0-9]+)[^}]*)?\\}");
    EXPECT_EQ(every.find("\"repeat\""), std::string::npos);
    // The wait accounts for only about a thousand polls, so passing 5000 takes the loop's polling
    // up to the limit of 9 s as well. This keeps the comparison below from passing on a run with
    // little to fold.
    EXPECT_GT(count(every, request, false), 5000u);
    EXPECT_LT(count(folded, request, false), 100u);
    EXPECT_EQ(count(folded, request, true), count(every, request, false));
}

// With -Werror a warning alone would give status 1, so status 0 means that the examples raise no
// warnings either. The line "the file's ident: accepted" shows that each names an ident and that
// it fits the disc in the drive.
TEST_F(Play, ShippedExamplesPlayToTheirEnd) {
    const std::string voyage = DiscArgument(simrun::kVoyageDisc);
    struct Case {
        const char* name;
        // Further arguments put in before the file name. sea.link names no disc here, so it gets
        // the default one cut from its ident, and its limit of 20 s lies well past the expected
        // end at about 9 s.
        std::vector<std::string> disc;
        std::string quit;
    } cases[] = {
        {"voyage.link",
         {"--disc", voyage},
         "quit (WM_COMMAND 4): the script has ended and no loop is active"},
        {"harbour.link",
         {"--disc", voyage},
         "quit (WM_COMMAND 4): the script has ended and no loop is active"},
        // Its loop asks for more than a disc of its ident holds, which ends it.
        {"sea.link",
         {"--for", "20"},
         "9.001s loop ended: the drive refuses its stretch (MCI error 282): it lies outside the "
         "disc\n9.002s script ended\n9.003s quit (WM_COMMAND 4): the script has ended and no loop "
         "is active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-Werror", "--play"};
        args.insert(args.end(), c.disc.begin(), c.disc.end());
        args.push_back(Example(c.name));
        Outcome run = RunTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("the file's ident: accepted\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.quit), std::string::npos) << run.out;
        EXPECT_NE(LinesOf(run.out).back().find("program ended, exit code 0"), std::string::npos);
    }
}

// --then hands a file over as a second start does, --swap changes the disc;
// the listing tells each at its time, the JSON names them, the picture marks them.
TEST_F(Play, HandOffsAndSwapsComeAtTheirTimes) {
    Write("a.link", "[commands]\nloop 1 0 0 0 1 0 2 0\n");
    Write("b.link", "[commands]\ndelay 60\nplay 2 0 0 0 2 0 1 0\n");
    // The events are given out of order, 15 s, 8 s and 6 s, and must still come at their own
    // times. The loop of a.link would go on without end; the hand-off at 8 s replaces it with
    // b.link, whose play needs the second track of the disc swapped in at 6 s.
    std::vector<std::string> args = {
        "--play",     "--disc", "0:04.00,0:04.00", "--swap", "15", "none",
        "--then",     "8",      "b.link",          "--swap", "6",  "0:03,0:05",
        "--timeline", "t.svg",  "a.link"};
    Outcome run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Tracks of 0:03 and 0:05 are 225 and 375 frames, together the 600 in the swap line. The
    // script of b.link is over long before 15 s, but the quit waits for the last swap and comes in
    // the same millisecond.
    const char* told[] = {
        "\n6.000s swap (--swap): a disc of 2 tracks (0:03.00, 0:05.00; 600 frames) goes in\n",
        "\n8.000s hand-off (--then): a second start gives the program b.link\n",
        "\n8.000s load of b.link: ident 0, any disc: accepted\n8.000s 2: delay 60 ticks",
        "s 3: play  track 2 0:00.00 -> track 2 0:01.00\n",
        // The run waits for what is still to come, then ends as it would.
        "\n15.000s swap (--swap): the disc is taken out\n15.000s quit (WM_COMMAND 4): the "
        "script has ended and no loop is active\n",
    };
    for (const char* line : told)
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    std::ifstream svg("t.svg");
    std::string picture(std::istreambuf_iterator<char>(svg), {});
    EXPECT_NE(picture.find(">hand-off</text>"), std::string::npos);
    EXPECT_NE(picture.find(">swap</text>"), std::string::npos);

    args.insert(args.begin(), "--json");
    // Takes out "--timeline" and "t.svg", the two arguments before the file name, and leaves
    // a.link last.
    args.erase(args.end() - 3, args.end() - 1);
    Outcome json = RunTool(args);
    // JSON repeats the disc as it was typed, "0:03,0:05", where the listing spells the lengths out
    // as 0:03.00 and 0:05.00.
    EXPECT_NE(json.out.find("{\"ms\": 6000, \"event\": \"swap\", \"disc\": \"0:03,0:05\"}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"ms\": 8000, \"event\": \"hand-off\", \"file\": \"b.link\"}"),
              std::string::npos);
    EXPECT_NE(json.out.find("{\"ms\": 15000, \"event\": \"swap\", \"disc\": \"none\"}"),
              std::string::npos);
}

// A second start during the program's start-up hands its file over before
// the program has handed itself its own: the loads come in that order.
TEST_F(Play, AHandOffDuringStartUpIsLoadedFirst) {
    Write("a.link", "[commands]\nplay 1 0 0 0 1 0 1 0\n");
    Write("b.link", "[commands]\ndelay 60\n");
    Outcome run = RunTool({"--play", "--disc", "0:04.00", "--then", "0", "b.link", "a.link"});
    EXPECT_EQ(run.status, 0) << run.err;
    size_t handed = run.out.find("3.001s load of b.link: ident 0, any disc: accepted\n");
    // A load without "of" and a file name is the program's own, so this cannot match the line of
    // b.link.
    size_t own = run.out.find("s load: ident 0, any disc: accepted\n");
    EXPECT_NE(handed, std::string::npos) << run.out;
    EXPECT_GT(own, handed) << run.out;
    EXPECT_NE(run.out.find("s 2: play  track 1"), std::string::npos) << run.out;
}

// All of these fail on the command line with status 2: an option without --play, a missing value,
// a time that is no number and a disc that is neither an image nor track lengths.
TEST_F(Play, HandOffsAndSwapsThatCannotBeHad) {
    Write("a.link", "[commands]\nstop\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--then", "5", "a.link", "a.link"}, "--then and --swap need --play"},
        {{"--play", "--then", "5"}, "--then needs SECONDS FILE"},
        {{"--play", "--swap", "soon", "none", "a.link"},
         "--swap SECONDS DISC takes a number of seconds first: \"soon\""},
        {{"--play", "--swap", "5", "nosuch.cue", "a.link"},
         "--swap nosuch.cue: no such image, nor track lengths"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Outcome run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("linkcheck: " + c.error, 0), 0u) << run.err;
    }
}

// A loop the drive refuses: out of range, it ends on the refusal; for another
// reason (no disc), it is asked again a second later, and the timeline says so.
TEST_F(Play, RefusedLoopEndsOrIsAskedAgainEachSecond) {
    // Track 4 does not exist on the three-track disc below, so the drive answers 282, out of
    // range. Asking again could not help with this disc, and the loop ends at once.
    Write("far.link", "[commands]\nloop 4 0 0 0 4 0 1 0\n");
    Outcome far = RunTool({"--play", "--disc", "0:04.00,0:04.00,0:02.05", "far.link"});
    EXPECT_NE(far.out.find("  3.001s [1] MCI_PLAY flags=0x000C from=T4 0:00.00 to=T4 0:01.00 -> "
                           "282\n3.001s loop ended: the drive refuses its stretch (MCI error 282): "
                           "it lies outside the disc\n"),
              std::string::npos)
        << far.out;
    EXPECT_NE(far.out.find("the script has ended and no loop is active"), std::string::npos);

    Write("near.link", "[commands]\nloop 1 0 0 0 1 0 1 0\n");
    Outcome none = RunTool({"--play", "--disc", "none", "--for", "10", "near.link"});
    EXPECT_NE(none.out.find("3.001s loop: the drive refuses its play (MCI error 276), asked again "
                            "no sooner than 1 s later\n"),
              std::string::npos)
        << none.out;
    EXPECT_EQ(none.out.find("loop ended"), std::string::npos);
    size_t plays = 0;
    for (const std::string& line : LinesOf(none.out))
        plays += line.find("MCI_PLAY") != std::string::npos;
    EXPECT_GE(plays, 7u) << none.out; // from 3 s to 10 s, one a second
    // Requests at about 3, 4 and so on to 9 s make seven; the bound leaves room for an eighth
    // close to the limit at 10 s.
    EXPECT_LE(plays, 8u) << none.out;
    EXPECT_NE(none.out.find("time limit of 10 s, a loop still active"), std::string::npos);
}

// With --disc, the check itself says which stretches that disc cannot hold.
TEST_F(Play, DiscGivenWarnsOfStretchesOutsideIt) {
    Write("s.link", "[commands]\n"
                    "play 1 0 0 0 2 0 0 0\n"   // fits
                    "play 1 0 0 0 3 0 3 0\n"   // past the end of track 3
                    "playtrack 4\n"            // no track 4
                    "loop 3 0 10 0 3 1 0 0\n"  // starts past track 3's end
                    "loop 2 0 1 0 2 0 2 0\n"); // fits
    Outcome run = RunTool({"-q", "--disc", "0:04.00,0:04.00,0:02.05", "s.link"});
    EXPECT_EQ(run.status, 0);
    const std::string disc = "a disc of 3 tracks (0:04.00, 0:04.00, 0:02.05; 755 frames) (--disc)";
    EXPECT_EQ(run.out,
              "s.link: warning: no [cd] section: the file plays on any disc\n"
              "s.link:3:1: warning: the drive refuses this stretch as out of range on " +
                  disc +
                  ": nothing plays\n"
                  "s.link:4:1: warning: the drive refuses this stretch as out of range on " +
                  disc +
                  ": nothing plays\n"
                  "s.link:5:1: warning: the drive refuses this stretch as out of range on " +
                  disc + ": the loop ends at once\n");
    EXPECT_EQ(RunTool({"-Werror", "-q", "--disc", "0:04.00,0:04.00,0:02.05", "s.link"}).status, 1);
    // Four tracks of ten minutes hold every stretch, track 4 included, so the warning about the
    // missing [cd] section is all that remains.
    EXPECT_EQ(RunTool({"-q", "--disc", "10:00,10:00,10:00,10:00", "s.link"}).out,
              "s.link: warning: no [cd] section: the file plays on any disc\n");
}

TEST(PlayDisc, TrackListsInTheirThreeForms) {
    // One track and 99 more make 100, one beyond the 99 that a CD can have.
    std::string hundredTracks = "1";
    for (int i = 1; i < 100; ++i)
        hundredTracks += ",1";
    struct Case {
        std::string text;
        bool ok;
        std::vector<uint32_t> tracks;
    } cases[] = {
        {"4:00.00,3:12.40,5:01.00", true, {18000, 14440, 22575}},
        {"1:30", true, {6750}},
        {"755", true, {755}},
        {"none", true, {}},
        {"", false, {}},
        {"0", false, {}},
        {"4:60.00", false, {}},
        {"4:00.75", false, {}},
        {"4:00.00,", false, {}},
        {"4 min", false, {}},
        // The lead-in and the frame the drive adds take the rest of 99:59.74.
        {"99:57.74", true, {449849}},
        {"99:58.00", false, {}},
        {"255:59.74", false, {}},
        {"256:00.00", false, {}},
        {hundredTracks, false, {}},
    };
    for (const Case& c : cases) {
        // Cut short so that the list of a hundred tracks does not fill the failure message.
        SCOPED_TRACE(c.text.substr(0, 40));
        std::vector<uint32_t> tracks;
        std::string error;
        EXPECT_EQ(vdrive::ParseDisc(c.text, tracks, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(tracks, c.tracks);
        } else {
            EXPECT_NE(error, "");
        }
    }
    std::vector<uint32_t> tracks;
    std::string error;
    // Each track would fit by itself; their sum does not. 99:00.00 and 0:58.00 make 99:58.00, or
    // 449850 frames, and the two-second lead-in brings the end to 100:00.00, one frame past the
    // last address.
    EXPECT_FALSE(vdrive::ParseDisc("99:00.00,0:58.00", tracks, error));
    EXPECT_EQ(error, "the tracks end at 100:00.00, past the last address a CD has (99:59.74)");
}

// Without --disc the drive holds a disc of the file's ident, cut into as many
// tracks as the file names.
TEST(PlayDisc, DefaultDiscMatchesTheIdent) {
    struct Case {
        std::string text;
        // The expected track lengths in frames; an empty list means that no disc can be made. 755
        // frames over three tracks give 251 each, with the two left over added to the last. An
        // ident of 2 yields two tracks of one frame although the file names five. Without an ident
        // each track gets 18000 frames, four minutes.
        std::vector<uint32_t> tracks;
    } cases[] = {
        {"[cd]\nident=755\n[commands]\nplay 1 0 0 0 2 0 0 0\nloop 3 0 10 0 3 1 0 0\n",
         {251, 251, 253}},
        {"[cd]\nident=150\n[commands]\nwait\n", {150}},
        {"[cd]\nident=2\n[commands]\nplaytrack 1 5\n", {1, 1}},
        {"[commands]\nplaytrack 2\n", {18000, 18000}},
        {"[cd]\nident=449849\n[commands]\nplay\n", {449849}}, // the longest disc
        {"[cd]\nident=449850\n[commands]\nplay\n", {}},       // longer than any drive holds
        {"[cd]\nident=1152000\n[commands]\nplay\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(linkcheck::DefaultDisc(linkcheck::CheckBytes("f.link", c.text, false)), c.tracks);
    }
}

// The ident is the total of the track lengths in frames: 4:00.00, 3:12.40 and 5:01.00, for
// instance, are 18000 + 14440 + 22575 = 55015.
TEST(PlayIdent, ReadsTheVirtualDrivesDisc) {
    Outcome ident = RunTool({"--ident", "--disc", DiscArgument(simrun::kVoyageDisc)});
    EXPECT_EQ(ident.status, 0);
    EXPECT_EQ(ident.out, "ident=55015\n");
    // With neither a disc nor a file to take an ident from, the drive is empty. The error goes to
    // standard error and standard output stays empty, so a caller that captures the ident gets no
    // text in its place.
    Outcome empty = RunTool({"--ident"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "linkcheck: the drive's getdisclength failed: MCI error 276\n");
}

} // namespace
} // namespace linkchecktest
