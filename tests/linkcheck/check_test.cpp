// linkcheck on small link files: the listing, refusals where the parser
// stopped, every warning with a case that fires it and a near miss, paths,
// exit statuses and the JSON form.
#include "pelavo_version.h"
#include "tests/linkcheck/harness.h"

namespace linkchecktest {
namespace {

const std::string kHead = "[cd]\nident=755\n[commands]\n";

using Check = Folder;

TEST_F(Check, ListsWhatTheProgramWouldLoad) {
    Write("f.link", "[cd]\nident=55015\nname=A Long Voyage\n[commands]\n"
                    "play\nplay 1 0 0 0\nplay 1 3 30 0 2 0 30 0\nloop 2 0 30 0 2 0 45 0\n"
                    "playtrack 3\nplaytrack 2 3\ndelay 30\ndelay 600\n"
                    "pause\nplaypause\nstop\neject\nwait\n");
    Outcome run = RunTool({"f.link"});
    // A warning alone leaves the exit status at 0 and goes to standard output below the listing,
    // so the error stream stays empty.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "f.link: ident 55015 (12:13.40), name \"A Long Voyage\", 13 commands\n"
                       "5: play  current position -> end of disc\n"
                       "6: play  track 1 0:00.00 -> end of disc\n"
                       "7: play  track 1 3:30.00 -> track 2 0:30.00\n"
                       "8: loop  track 2 0:30.00 -> track 2 0:45.00\n"
                       "9: playtrack track 3 -> end of last track\n"
                       "10: playtrack track 2 -> end of track 3\n"
                       "11: delay 30 ticks (at most 1 s)\n"
                       "12: delay 600 ticks (over 10 s, at most 11 s)\n"
                       "13: pause\n14: playpause\n15: stop\n16: eject\n17: wait\n"
                       "f.link:17:1: warning: this wait never ends: the eject at line 16 leaves "
                       "the player paused, and while it is paused the program never asks the "
                       "drive whether it has stopped\n");
}

// Numbers are listed as the file writes them, with the value the program
// keeps when that is another.
TEST_F(Check, NumbersAreListedAsWritten) {
    // The numbers are kept as signed 32-bit values: 4294967295 - 4294967296 = -1, and 2147483649 -
    // 4294967296 = -2147483647. An end track of -1 is listed as no end.
    Write("n.link", kHead + "play 1 0 4294967295 0 4294967295 0 0 0\nplaytrack 2147483649\n");
    std::string out = RunTool({"n.link"}).out;
    // Looks for the listed lines only, because the same numbers also draw range warnings, which
    // have their own test.
    EXPECT_NE(out.find("4: play  track 1 0:4294967295 (kept as -1).00 -> no end (end track "
                       "4294967295 (kept as -1))\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("5: playtrack track 2147483649 (kept as -2147483647) -> end of last "
                       "track\n"),
              std::string::npos)
        << out;
}

TEST_F(Check, AnEmptyListLoadsWithNoCommands) {
    // The head is the last thing in the file, without even a line end. It is still found, and a
    // list of no commands is a load, not an error. The warning has no line or column, as there is
    // no [cd] line to point at.
    Write("f.link", "[commands]");
    Outcome run = RunTool({"f.link"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "f.link: ident 0 (any disc), no name, 0 commands\n"
                       "f.link: warning: no [cd] section: the file plays on any disc\n");
}

// A refused file is one error where the parser stopped, with the load's code,
// the opcode and the detail; nothing is listed.
TEST_F(Check, RefusalsSayWhereTheParserStopped) {
    // Detail n stands for the missing n-th number, except that 5 is the loop rule about its end
    // track. The column is where reading stopped, not where the command begins: "play 1" fills
    // columns 1 to 6, so the missing minute is reported at column 7. A trailing comment is passed
    // over first, which puts "play 1 0 -- half" at column 17. Without a [commands] head there is
    // neither opcode nor detail, and the position is the end of the file.
    struct Case {
        std::string text;
        // The message without its "f.link:" prefix, which the loop below puts in front.
        std::string error;
    } cases[] = {
        {kHead + "play 1\n", "4:7: error: play: start minute missing (code 8, opcode 1, detail 2)"},
        {kHead + "play 1 0\n",
         "4:9: error: play: start second missing (code 8, opcode 1, detail 3)"},
        {kHead + "play 1 0 0\n",
         "4:11: error: play: start frame missing (code 8, opcode 1, detail 4)"},
        {kHead + "play 1 0 0 0 2\n",
         "4:15: error: play: end minute missing (code 8, opcode 1, detail 6)"},
        {kHead + "play 1 0 0 0 2 0\n",
         "4:17: error: play: end second missing (code 8, opcode 1, detail 7)"},
        {kHead + "play 1 0 0 0 2 0 0\n",
         "4:19: error: play: end frame missing (code 8, opcode 1, detail 8)"},
        {kHead + "play 1 0 -- half\n",
         "4:17: error: play: start second missing (code 8, opcode 1, detail 3)"},
        // A second separator where a number should begin is told as what it is.
        {kHead + "play 1  0 0 0\n",
         "4:9: error: play: two blanks in a row at columns 7 and 8: the program takes the second "
         "as the end of an empty number, so the start minute is missing (code 8, opcode 1, "
         "detail 2)"},
        {kHead + "play 1 0,,0 0\n",
         "4:11: error: play: two separators in a row (',' and ',') at columns 9 and 10: the "
         "program takes the second as the end of an empty number, so the start second is missing "
         "(code 8, opcode 1, detail 3)"},
        {kHead + "playtrack \t3\n",
         "4:12: error: playtrack: two separators in a row (a blank and a tab) at columns 10 and "
         "11: the program takes the second as the end of an empty number, so the first track is "
         "missing (code 8, opcode 6, detail 1)"},
        {kHead + "play 1 0 0 0 2 0 0  0\n",
         "4:21: error: play: two blanks in a row at columns 19 and 20: the program takes the "
         "second as the end of an empty number, so the end frame is missing (code 8, opcode 1, "
         "detail 8)"},
        {kHead + "loop 2 0 0 0\n", "4:13: error: loop: a start track needs an end track other than "
                                   "0 (code 8, opcode 7, detail 5)"},
        {kHead + "loop 2 0 0 0 0 0 0 0\n", "4:21: error: loop: a start track needs an end track "
                                           "other than 0 (code 8, opcode 7, detail 5)"},
        {kHead + "delay\n", "4:6: error: delay: ticks missing (code 8, opcode 8, detail 1)"},
        {kHead + "delay5\n",
         "4:7: error: delay: the 5 right after delay is taken as the word's separator, not as a "
         "number, so the ticks are missing (code 8, opcode 8, detail 1)"},
        {kHead + "playtrack\n",
         "4:10: error: playtrack: first track missing (code 8, opcode 6, detail 1)"},
        {kHead + "play 1 0 0 0\nstop\ndelay -- soon\n",
         "6:14: error: delay: ticks missing (code 8, opcode 8, detail 1)"},
        {"[cd]\nident=755\n", "3:1: error: no [commands] section (code 6)"},
        {"[cd]\nident=755\n[command]\nplay 1 0\n", "5:1: error: no [commands] section (code 6)"},
        // Every kind of line end counts one line, blank lines included.
        {"\r\n\r\n[commands]\r\n\r\nplay 1 0\r\n",
         "5:9: error: play: start second missing (code 8, opcode 1, detail 3)"},
        {"\r\r[commands]\r\rplay 1 0\r",
         "5:9: error: play: start second missing (code 8, opcode 1, detail 3)"},
        {"\n\n[commands]\n\nplay 1 0",
         "5:9: error: play: start second missing (code 8, opcode 1, detail 3)"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message. The EXPECT checks do not end the test, so the rows
        // after a failing one still run.
        SCOPED_TRACE(c.text);
        Write("f.link", c.text);
        Outcome run = RunTool({"f.link"});
        EXPECT_EQ(run.status, 1);
        // Compares the whole output, so a listing or a warning next to the error would fail too. A
        // refusal goes to standard output with status 1; a file that cannot be read goes to the
        // error stream with status 2.
        EXPECT_EQ(run.out, "f.link:" + c.error + "\n");
    }
}

// Each warning: a case that fires it, and a near miss that does not. The
// output is what --quiet prints: the problems alone.
TEST_F(Check, WarningsFireOnlyWhereTheAuthorSlipped) {
    // One name beyond the limit of 255 bytes and one exactly at it. "name=" takes five columns, so
    // the first byte dropped from the long one stands at column 5 + 255 + 1 = 261.
    const std::string name300(300, 'n'), name255(255, 'n');
    // The same pair for a command word, which begins at column 1, so the first letter lost is at
    // column 256. Neither is a known word, so both rows also expect that warning, which shows just
    // the first 32 letters.
    const std::string word256(256, 'p'), word255(255, 'p');
    // Limits are tried from both sides: second 59 and frame 74 pass, 60 and 75 do not. A number
    // wraps modulo 4294967296, so 4294967301 becomes 5, while leading zeros do not count towards
    // the limit. For a wait, what matters is the state the commands before it leave: a playpause
    // pauses a running play but resumes a paused one, and a loop that starts nothing leaves it
    // nothing to pause.
    struct Case {
        // A name beginning with "near:" marks a near miss. Two of these still expect a warning, of
        // another kind than the one they stay clear of: the word of 255 letters and the playpause
        // after a loop that starts nothing.
        const char* what;
        // The full file. Cases about [cd] or the ident write their own head instead of kHead, so
        // their line numbers differ.
        std::string text;
        std::string warnings; // empty: the file is clean
    } cases[] = {
        {"list ends at a blank", kHead + "play\n  stop\n",
         "5:1: warning: the command list ends at this line, which begins with a blank: "
         "a command line (line 5) is never read\n"},
        {"list ends at a tab", kHead + "play\n\tstop\npause\n",
         "5:1: warning: the command list ends at this line, which begins with a tab: "
         "2 command lines from line 5 on are never read\n"},
        {"list ends at a comment", kHead + "play\n-- the end\nstop\n",
         "5:1: warning: the command list ends at this line, which begins with a comment: "
         "a command line (line 6) is never read\n"},
        {"list ends at a line of blanks", kHead + "play\n   \nstop\n",
         "5:1: warning: the command list ends at this line, which holds only blanks: "
         "a command line (line 6) is never read\n"},
        {"near: an empty line does not end the list", kHead + "play\n\nstop\n", ""},
        {"near: nothing like a command below the end",
         kHead + "play\n-- the end\nthanks for listening\n", ""},
        {"near: the next section after the end", kHead + "play\n-- the end\n[notes]\nplay on\n",
         ""},

        {"key below a comment", "[cd]\n-- the disc\nident=755\n[commands]\nplay\n",
         "1:1: warning: no ident under [cd]: the file plays on any disc\n"
         "3:1: warning: ident is never read: the search for keys under [cd] ends at line 2, "
         "which begins with a comment\n"},
        {"key with a blank ahead", "[cd]\nident=755\n name=Sea\n[commands]\nplay\n",
         "3:2: warning: name is never read: a key line must begin with its key, and this line "
         "begins with a blank\n"},
        {"near: comment after the keys",
         "[cd]\nident=755\nname=Sea\n-- name it\n[commands]\nplay\n", ""},
        {"near: key under another section",
         "[cd]\nident=755\n[notes]\n-- x\nname=Sea\n[commands]\nplay\n", ""},

        {"unknown word", kHead + "resume\n",
         "4:1: warning: \"resume\" is not a command word: the line is passed over\n"},
        {"near: a command word in capitals", kHead + "PAUSE\n", ""},

        {"loop from track 0", kHead + "loop 0 0 0 0 3 0 0 0\n",
         "4:1: warning: this loop never plays: its start track is 0, and a loop needs two "
         "tracks\n"},
        {"loop with no tracks", kHead + "loop\n",
         "4:1: warning: this loop never plays: it names no tracks\n"},
        {"near: a loop of two tracks", kHead + "loop 3 0 0 0 3 0 5 0\n", ""},

        {"second and frame out of range", kHead + "play 1 0 60 0 1 0 0 75\n",
         "4:10: warning: start second 60 is above 59 (a minute has 60 seconds)\n"
         "4:21: warning: end frame 75 is above 74 (a second has 75 frames)\n"},
        {"near: the highest second and frame", kHead + "loop 1 0 59 74 1 1 59 74\n", ""},
        {"near: large numbers that are no position", kHead + "playtrack 60 75\ndelay 750\n", ""},

        {"number that wraps", kHead + "delay 4294967296\n",
         "4:7: warning: 4294967296 is more than 4294967295 and wraps to 0\n"},
        {"ident that wraps", "[cd]\nident=4294967301\n[commands]\nplay\n",
         "2:7: warning: 4294967301 is more than 4294967295 and wraps to 5\n"},
        {"number kept as a negative one", kHead + "play 1 0 4294967295 0 2 0 0 2147483648\n",
         "4:10: warning: start second 4294967295 (kept as -1) is above 59 (a minute has 60 "
         "seconds)\n"
         "4:29: warning: end frame 2147483648 (kept as -2147483648) is above 74 (a second has 75 "
         "frames)\n"},
        {"ident with a sign", "[cd]\nident=-755\n[commands]\nplay\n",
         "2:7: warning: the '-' before 755 is skipped: numbers have no sign, and the program "
         "reads the ident as 755\n"},
        {"number run into by a sign", kHead + "play 1-0 0 0\n",
         "4:7: warning: the '-' before 0 is skipped: numbers have no sign, and the program reads "
         "0\n"},
        {"sign that ends the numbers", kHead + "play 1 0 0 0 -2 0 0 0\n",
         "4:15: warning: play reads no more numbers here: the rest of the line is not read (the "
         "'-' before it is no sign: numbers have none, and it ends them)\n"},
        {"near: the largest number, and leading zeros",
         kHead + "delay 4294967295\ndelay 000004294967295\n", ""},

        {"name cut", "[cd]\nident=755\nname=" + name300 + "\n[commands]\nplay\n",
         "3:261: warning: the disc name is cut at 255 bytes (it has 300)\n"},
        {"near: a name of 255 bytes", "[cd]\nident=755\nname=" + name255 + "\n[commands]\nplay\n",
         ""},
        {"word cut", kHead + word256 + "\n",
         "4:1: warning: \"" + std::string(32, 'p') +
             "...\" is not a command word: the line is passed over\n"
             "4:256: warning: the command word has 256 letters and is cut at 255\n"},
        {"near: a word of 255 letters", kHead + word255 + "\n",
         "4:1: warning: \"" + std::string(32, 'p') +
             "...\" is not a command word: the line is passed over\n"},

        {"no [cd] section", "[commands]\nplay\n",
         "warning: no [cd] section: the file plays on any disc\n"},
        {"no ident, name unread", "[cd]\nname=Sea\n[commands]\nplay\n",
         "1:1: warning: no ident under [cd]: the file plays on any disc, and its name is not "
         "read\n"},
        {"ident 0", "[cd]\nident=0\n[commands]\nplay\n",
         "2:7: warning: ident is 0: the file plays on any disc\n"},
        {"ident without digits", "[cd]\nident=none\n[commands]\nplay\n",
         "2:11: warning: ident has no digits: the file plays on any disc\n"},
        {"near: ident in words around digits", "[cd]\nident = 755 frames\n[commands]\nplay\n", ""},

        {"wait after a pause", kHead + "play\npause\ndelay 60\nwait\nstop\n",
         "7:1: warning: this wait never ends: the pause at line 5 holds the player, and while it "
         "is paused the program never asks the drive whether it has stopped; the lines below it "
         "never run\n"},
        {"wait after a stop", kHead + "play\nstop\nwait\n",
         "6:1: warning: this wait never ends: the stop at line 5 leaves the player paused, and "
         "while it is paused the program never asks the drive whether it has stopped\n"},
        {"wait after a playpause that pauses", kHead + "playtrack 1\nresume\nplaypause\nwait\n",
         "5:1: warning: \"resume\" is not a command word: the line is passed over\n"
         "7:1: warning: this wait never ends: the playpause at line 6 pauses the playtrack of "
         "line 4, and while it is paused the program never asks the drive whether it has "
         "stopped\n"},
        {"near: a playpause that resumes before the wait", kHead + "play\npause\nplaypause\nwait\n",
         ""},
        {"near: a play between the pause and the wait", kHead + "pause\nplay\nwait\n", ""},
        {"near: a playpause after a loop that starts nothing",
         kHead + "loop 0 0 0 0 3 0 0 0\nplaypause\nwait\n",
         "4:1: warning: this loop never plays: its start track is 0, and a loop needs two "
         "tracks\n"},
        {"digits after a command without numbers", kHead + "pause 5\n",
         "4:7: warning: pause takes no numbers: the rest of the line is not read\n"},
        {"digits after two separators", kHead + "play  1 0 0 0\n",
         "4:7: warning: play reads no more numbers here: the rest of the line is not read "
         "(two separators in a row end the numbers: the start track is missing, so the play "
         "takes no numbers and plays from where the drive stands to the end of the disc)\n"},
        {"two separators before the end", kHead + "play 1 0 0 0  2 0 0 0\n",
         "4:15: warning: play reads no more numbers here: the rest of the line is not read "
         "(two separators in a row end the numbers: the end track is missing, so it plays to "
         "the end of the disc)\n"},
        {"two separators before the last track", kHead + "playtrack 1,,3\n",
         "4:14: warning: playtrack reads no more numbers here: the rest of the line is not "
         "read (two separators in a row end the numbers: the last track is missing, so it "
         "plays to the end of the disc)\n"},
        {"digits after all eight numbers", kHead + "play 1 0 0 0 2 0 0 0 5 7\n",
         "4:22: warning: play reads no more numbers here: the rest of the line is not read\n"},
        {"byte-order mark ahead of a head", "\xEF\xBB\xBF[cd]\nident=755\n[commands]\nplay\n",
         "warning: no [cd] section: the file plays on any disc\n"
         "1:1: warning: the file begins with a UTF-8 byte-order mark, so the section head on this "
         "line is not found\n"},
        {"near: byte-order mark ahead of a comment", "\xEF\xBB\xBF-- sea\n" + kHead + "play\n", ""},

        {"near: digits in a comment", kHead + "play 1 0 0 0 2 0 0 0 -- all of track 1\nwait--2\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("w.link", c.text);
        Outcome run = RunTool({"--quiet", "w.link"});
        std::string expected;
        std::istringstream lines(c.warnings);
        // Puts the file name in front of each expected line. One with a position, such as "4:7:
        // warning: ...", follows "w.link:" directly; one that begins with "warning:" has no
        // position and gets a blank between. An empty field gives no lines, so a clean file must
        // print nothing.
        for (std::string line; std::getline(lines, line);)
            expected += (line.rfind("warning:", 0) == 0 ? "w.link: " : "w.link:") + line + "\n";
        EXPECT_EQ(run.out, expected);
        // Holds for the rows with warnings too: without -Werror they do not change the status.
        EXPECT_EQ(run.status, 0);
    }
}

// The warning of a wait that never ends holds where the program's run holds:
// each file warned of runs into the time limit, each near miss ends by itself.
TEST_F(Check, AWaitWarnedOfNeverEndsInTheRun) {
    // The endless cases are left paused by a pause, an eject or a playpause before the wait. In
    // the others the player runs again, or was never paused, when the wait is reached, so the wait
    // is over once the music ends. The closing stop gives the script something left to do after
    // the wait.
    struct Case {
        std::string commands;
        bool warned;
    } cases[] = {
        {"play\npause\nwait\nstop\n", true},
        {"play 1 0 0 0 1 0 1 0\neject\ndelay 30\nwait\nstop\n", true},
        {"play\nplaypause\nwait\nstop\n", true},
        {"play 1 0 0 0 1 0 1 0\npause\nplaypause\nwait\nstop\n", false},
        {"stop\nplay 1 0 0 0 1 0 1 0\nwait\nstop\n", false},
        {"loop 0 0 0 0 1 0 1 0\nplaypause\nwait\nstop\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        // No [cd] section, so the file plays on any disc. With the ident of kHead it would be
        // refused on the four-second disc used below.
        Write("w.link", "[commands]\n" + c.commands);
        // The disc lasts 4 s and most of the plays 1 s, so a script that can end does so well
        // within 30 s, and reaching the limit means that the wait is stuck.
        Outcome run = RunTool({"--play", "--disc", "0:04.00", "--for", "30", "w.link"});
        // Both findings are compared with the same flag. The warning comes from reading the script
        // and the time limit from playing it, so a change to one that the other does not follow
        // fails here.
        EXPECT_EQ(run.out.find("this wait never ends") != std::string::npos, c.warned) << run.out;
        EXPECT_EQ(run.out.find("time limit of 30 s, the script still running") != std::string::npos,
                  c.warned)
            << run.out;
    }
}

// Bytes of the file that would drive a terminal (an escape sequence in the
// name, a control byte that ends the list) are written escaped.
TEST_F(Check, ControlBytesFromTheFileReachNoTerminalRaw) {
    Write("e.link", "[cd]\nident=755\nname=Sea\x1b]0;owned\x07 Song\n[commands]\nplay\n\x01x\n"
                    "stop\n");
    Outcome run = RunTool({"e.link"});
    // The doubled backslashes stand for a printed backslash: the tool must write the four
    // characters \x1B, not the byte. The name in the listing and the byte in the warning are both
    // checked.
    EXPECT_EQ(run.out, "e.link: ident 755 (0:10.05), name \"Sea\\x1B]0;owned\\x07 Song\", 1 "
                       "command\n"
                       "5: play  current position -> end of disc\n"
                       "e.link:6:1: warning: the command list ends at this line, which begins "
                       "with '\\x01': a command line (line 7) is never read\n");
}

// The path is read as the program reads its command line.
TEST_F(Check, QuotedOrPaddedPathsAreWarnedOf) {
    // Both files exist, so a row that expects a failed open fails because of how its path is read,
    // not for want of a file.
    Write("sea.link", kHead + "play\n");
    Write("my sea.link", kHead + "play\n");
    struct Case {
        // Handed over as one argument, with its quotes and blanks in it. Blanks after a closing
        // quote are dropped, but those after a bare name belong to the name, and any other text
        // after the closing quote makes the quotes part of the path.
        std::string argument;
        int status;
        // When the file opens, the path's warning goes to standard output. When it does not, the
        // warning follows the error on the error stream.
        std::string out, err;
    } cases[] = {
        {"\"sea.link\"", 0,
         "\"sea.link\": warning: the path is quoted: the program drops the quotes and opens "
         "\"sea.link\"\n",
         ""},
        {"\"my sea.link\"  ", 0,
         "\"my sea.link\"  : warning: the path is quoted: the program drops the quotes and opens "
         "\"my sea.link\"\n",
         ""},
        {" sea.link", 0,
         " sea.link: warning: the path begins with blanks, which the program skips\n", ""},
        {"sea.link ", 2, "",
         "sea.link : error: cannot read: No such file or directory\n"
         "sea.link : warning: the path ends in blanks, and the program opens \"sea.link \" with "
         "them\n"},
        {"\"sea.link\" x", 2, "",
         "\"sea.link\" x: error: cannot read: No such file or directory\n"
         "\"sea.link\" x: warning: the path begins with a quote that the program keeps: it opens "
         "\"\"sea.link\" x\"\n"},
        {"my sea.link", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Outcome run = RunTool({"--quiet", c.argument});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// 0 is a load, 1 a refused file and 2 a usage error or a file that cannot be read. The worst wins
// wherever it stands: a good file after a bad one does not bring the status back to 0, nor does a
// bad one after a missing one lower it to 1.
TEST_F(Check, ExitStatusIsTheWorstOfTheFiles) {
    Write("good.link", kHead + "play 1 0 0 0\n");
    Write("bad.link", kHead + "play 1 0\n");
    Write("warn.link", kHead + "resume\n");
    // The rows with --disc rest on the ident in kHead: 0:10.05 is 755 frames and fits, while
    // 4:00.00 is 240 * 75 = 18000 and is refused. Second 60 is no valid time, so 4:60.00 is a
    // usage error, with or without --play.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"good.link"}, 0},
        {{"warn.link"}, 0},
        {{"bad.link"}, 1},
        {{"good.link", "bad.link", "good.link"}, 1},
        {{"-Werror", "warn.link"}, 1},
        {{"-Werror", "good.link"}, 0},
        {{"good.link", "missing.link"}, 2},
        {{"missing.link", "bad.link"}, 2},
        {{"."}, 2}, // a folder is no file
        {{}, 2},
        {{"--bogus", "good.link"}, 2},
        {{"--format=xml", "good.link"}, 2},
        {{"--format"}, 2},
        {{"--for", "5", "good.link"}, 2},
        {{"--disc", "0:10.05", "good.link"}, 0}, // checked against that disc
        {{"--disc", "4:00.00", "good.link"}, 1}, // not the disc of ident 755
        {{"--disc", "4:60.00", "good.link"}, 2},
        {{"--every-request", "good.link"}, 2},
        {{"--ident", "good.link"}, 2},
        {{"--play", "--for", "-1", "good.link"}, 2},
        {{"--play", "--disc", "4:60.00", "good.link"}, 2},
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"--", "--help"}, 2}, // a file of that name, which is not there
    };
    for (const Case& c : cases) {
        // Joins the arguments only for the failure message; the row without arguments shows as an
        // empty text.
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(RunTool(c.args).status, c.status);
    }
}

TEST_F(Check, UsageErrorsAndUnreadableFilesSayWhy) {
    // A usage error leaves standard output empty, so a caller that reads the results never meets
    // the message there.
    Outcome usage = RunTool({"--bogus", "x.link"});
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, "linkcheck: unknown option --bogus (linkcheck --help tells more)\n");
    Outcome missing = RunTool({"missing.link"});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "missing.link: error: cannot read: No such file or directory\n");
    // Read as the program reads them: a device not at all, a file above the
    // limit not beyond its size, which refuses it (exit 1, not 2).
    Outcome device = RunTool({"/dev/zero"});
    // Status 2, as for a missing file. The device has no end, so a tool that tried to read it
    // whole would not return.
    EXPECT_EQ(device.status, 2);
    EXPECT_EQ(device.err, "/dev/zero: error: cannot read: a device, a pipe or a console, which the "
                          "program does not read as a link file\n");
    // Begins as a file that loads, so that its size alone can be the reason for the refusal.
    Write("huge.link", kHead + "stop\n");
    // One byte above the limit. resize_file fills the added part with zero bytes, so nothing that
    // large has to be written here.
    std::filesystem::resize_file("huge.link", kMaxLinkFileBytes + 1ull);
    Outcome huge = RunTool({"huge.link"});
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.out, "huge.link: error: larger than 16 MiB, which no link file is: refused "
                        "unread (code 7)\n");
    // Cut back by one byte to the limit itself, which must still load: the refusal is for sizes
    // above it, not equal to it. Only the status is compared, not what the tool says about the
    // zero bytes.
    std::filesystem::resize_file("huge.link", kMaxLinkFileBytes);
    EXPECT_EQ(RunTool({"huge.link"}).status, 0) << "the limit's size itself loads";
}

TEST_F(Check, WerrorRefusesAndQuietKeepsOnlyProblems) {
    Write("warn.link", kHead + "resume\n");
    Write("clean.link", kHead + "stop\n");
    // With --quiet a clean file prints nothing, while the plain run after it lists the same file,
    // so the silence comes from the option.
    EXPECT_EQ(RunTool({"--quiet", "clean.link"}).out, "");
    EXPECT_EQ(RunTool({"clean.link"}).out,
              "clean.link: ident 755 (0:10.05), no name, 1 command\n4: stop\n");
    // -Werror changes the word in the message as well as the status, and -q is the short form of
    // --quiet.
    Outcome strict = RunTool({"-Werror", "-q", "warn.link"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out,
              "warn.link:4:1: error: \"resume\" is not a command word: the line is passed over\n");
}

TEST_F(Check, ShippedExamplesLoadClean) {
    for (const char* name : {"sea.link", "voyage.link", "harbour.link"}) {
        SCOPED_TRACE(name);
        // -Werror turns any warning into status 1, so an example has to be free of warnings and
        // not merely load.
        Outcome run = RunTool({"-Werror", "--quiet", Example(name)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
    }
}

TEST_F(Check, HelpIsAManualPage) {
    Outcome run = RunTool({"--help"});
    EXPECT_EQ(run.status, 0);
    // Each heading is looked for with its line end, so the word in running text does not count
    // unless it closes a line. The order of the sections is not checked.
    for (const char* heading :
         {"NAME\n", "SYNOPSIS\n", "DESCRIPTION\n", "OPTIONS\n", "JSON\n", "EXIT STATUS\n"})
        EXPECT_NE(run.out.find(heading), std::string::npos) << heading;
}

TEST_F(Check, VersionIsTheReleases) {
    // No such file is written: status 0 and an empty error stream show that --version answers
    // before any path is opened.
    Outcome run = RunTool({"--version", "ignored.link"});
    EXPECT_EQ(run.status, 0);
    // Wrapped in std::string so that + joins text; two string literals cannot be added.
    EXPECT_EQ(run.out, std::string("linkcheck ") + PELAVO_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Check, JsonHasOneObjectPerFile) {
    Write("j.link", "[cd]\nident=755\nname=Sea\n[commands]\nplay 1 0 0 0\nresume\n");
    // Has an ident in its head, yet the refused file must show ident 0, no name and no commands:
    // nothing read before the error is passed on.
    Write("bad.link", kHead + "loop 2 0 0 0\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string json;
    } cases[] = {
        {{"--format=json", "j.link"},
         0,
         "{\"file\": \"j.link\", \"loaded\": true, "
         "\"status\": {\"code\": 0, \"opcode\": 1, \"word\": \"play\", \"detail\": 0, \"line\": 7, "
         "\"column\": 1}, "
         "\"ident\": 755, \"name\": \"Sea\", \"commands\": ["
         "{\"line\": 5, \"word\": \"play\", \"opcode\": 1, \"numbers\": [1, 0, 0, 0, 0, 0, 0, 0]}, "
         "{\"line\": 6, \"word\": \"resume\", \"opcode\": 0, \"numbers\": [0, 0, 0, 0, 0, 0, 0, "
         "0]}], "
         "\"diagnostics\": [{\"line\": 6, \"column\": 1, \"severity\": \"warning\", "
         "\"message\": \"\\\"resume\\\" is not a command word: the line is passed over\"}]}\n"},
        {{"--format", "json", "-Werror", "j.link"},
         1,
         "{\"file\": \"j.link\", \"loaded\": false, "
         "\"status\": {\"code\": 0, \"opcode\": 1, \"word\": \"play\", \"detail\": 0, \"line\": 7, "
         "\"column\": 1}, "
         "\"ident\": 755, \"name\": \"Sea\", \"commands\": ["
         "{\"line\": 5, \"word\": \"play\", \"opcode\": 1, \"numbers\": [1, 0, 0, 0, 0, 0, 0, 0]}, "
         "{\"line\": 6, \"word\": \"resume\", \"opcode\": 0, \"numbers\": [0, 0, 0, 0, 0, 0, 0, "
         "0]}], "
         "\"diagnostics\": [{\"line\": 6, \"column\": 1, \"severity\": \"error\", "
         "\"message\": \"\\\"resume\\\" is not a command word: the line is passed over\"}]}\n"},
        {{"--format=json", "bad.link"},
         1,
         "{\"file\": \"bad.link\", \"loaded\": false, "
         "\"status\": {\"code\": 8, \"opcode\": 7, \"word\": \"loop\", \"detail\": 5, \"line\": 4, "
         "\"column\": 13}, "
         "\"ident\": 0, \"name\": \"\", \"commands\": [], "
         "\"diagnostics\": [{\"line\": 4, \"column\": 13, \"severity\": \"error\", \"message\": "
         "\"loop: a start track needs an end track other than 0 (code 8, opcode 7, detail "
         "5)\"}]}\n"},
        {{"--format=json", "none.link"},
         2,
         "{\"file\": \"none.link\", \"loaded\": false, "
         "\"status\": {\"code\": 6, \"opcode\": 0, \"word\": null, \"detail\": 0, \"line\": 0, "
         "\"column\": 0}, "
         "\"ident\": 0, \"name\": \"\", \"commands\": [], "
         "\"diagnostics\": [{\"line\": 0, \"column\": 0, \"severity\": \"error\", "
         "\"message\": \"cannot read: No such file or directory\"}]}\n"},
    };
    for (const Case& c : cases) {
        // The file name is the last argument; the two runs over j.link share it and differ in the
        // status they expect.
        SCOPED_TRACE(c.args.back());
        Outcome run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        // The expected text includes the one line end that closes the object.
        EXPECT_EQ(run.out, c.json);
    }
}

// Every text becomes one valid JSON string: bytes that are not UTF-8 are taken
// as U+0080 to U+00FF.
TEST(JsonString, EscapesWhatJsonCannotHoldAsItStands) {
    struct Case {
        std::string text, json;
    } cases[] = {
        {"Sea", "\"Sea\""},
        {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
        {"a\tb\r\n\x01\x7f", "\"a\\tb\\r\\n\\u0001\\u007f\""},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
        {"Caf\xe9", "\"Caf\\u00e9\""},                 // Windows-1252
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},            // overlong
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""}, // a surrogate
        {"\xe2\x82", "\"\\u00e2\\u0082\""},            // cut short
    };
    for (const Case& c : cases) {
        // Shows the expected form, which is plain ASCII for the broken inputs; the raw text could
        // hold bytes that a terminal or a log cannot show.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(linkcheck::JsonString(c.text), c.json);
    }
}

} // namespace
} // namespace linkchecktest
