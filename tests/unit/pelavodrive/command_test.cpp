// The drive tool's command line and the texts it makes without the platform.
#include <gtest/gtest.h>

#include "tools/pelavodrive/command.h"

namespace pelavodrive {
namespace {

// Each row goes through ParseCommand once and has its verb, disc and problem checked. The verb
// matches in any case, but the disc's name must come back unchanged, capitals and Greek letters
// included. A Wrong verb leaves the disc empty, and an empty command line is Wrong with no problem
// text at all.
TEST(DriveCommand, VerbsInAnyCaseAndWhatIsWrongWithALine) {
    struct Case {
        std::vector<std::string> args;
        Verb verb;
        std::string disc;
        std::string problem; // a part of it
    };
    const Case cases[] = {
        {{"install"}, Verb::Install, "", ""},
        {{"Status"}, Verb::Status, "", ""},
        {{"UNINSTALL"}, Verb::Uninstall, "", ""},
        {{"eJeCt"}, Verb::Eject, "", ""},
        {{"Insert", "C:\\Rips\\Θάλασσα\\tones.cue"},
         Verb::Insert,
         "C:\\Rips\\Θάλασσα\\tones.cue",
         ""},
        {{"help"}, Verb::Help, "", ""},
        {{"HELP"}, Verb::Help, "", ""},
        {{"--help"}, Verb::Help, "", ""},
        {{"/?"}, Verb::Help, "", ""},
        {{"-h"}, Verb::Help, "", ""},
        {{"--version"}, Verb::Version, "", ""},
        {{}, Verb::Wrong, "", ""},
        {{"play"}, Verb::Wrong, "", "\"play\" is not a command"},
        {{"insert"}, Verb::Wrong, "", "insert needs the disc"},
        {{"status", "now"}, Verb::Wrong, "", "status takes nothing after it"},
        // An unquoted name with blanks reaches the tool in pieces.
        {{"insert", "C:\\My", "Rips\\a", "b.cue"},
         Verb::Wrong,
         "",
         "a name with blanks goes in quotes: pelavodrive insert \"C:\\My Rips\\a b.cue\""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        const Command command = ParseCommand(c.args);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.disc, c.disc);
        // Finding an empty string succeeds in any text, so for rows that expect no problem this
        // check passes whatever was reported. The next one, on emptiness, is what catches an
        // unexpected message there.
        EXPECT_NE(command.problem.find(c.problem), std::string::npos) << command.problem;
        EXPECT_EQ(command.problem.empty(), c.problem.empty()) << command.problem;
    }
}

// The match is on the last part of a path, in any case, and on the whole of it: a longer name that
// merely begins with the driver's is refused.
TEST(DriveCommand, ARegistrationNamesTheDriverByItsFileName) {
    EXPECT_TRUE(NamesDriverFile("pelavocd.drv", "pelavocd.drv"));
    EXPECT_TRUE(NamesDriverFile("C:\\windows\\system32\\PELAVOCD.DRV", "pelavocd.drv"));
    // The length is given because a string built from the bare literal would end at the first NUL:
    // 12 characters of name and two NULs make 14.
    EXPECT_TRUE(NamesDriverFile(std::string("pelavocd.drv\0\0", 14), "pelavocd.drv"));
    EXPECT_FALSE(NamesDriverFile("mcicda.dll", "pelavocd.drv"));
    EXPECT_FALSE(NamesDriverFile("pelavocd.drv.old", "pelavocd.drv"));
    EXPECT_FALSE(NamesDriverFile("", "pelavocd.drv"));
}

// With the flag set, WOW6432Node goes in right after the first part of the key, whose spelling is
// kept as given (SOFTWARE or Software).
TEST(DriveCommand, KeysAreShownWhereA64BitRegistryEditorHasThem) {
    const std::string mci = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI32";
    EXPECT_EQ(ShownKey(mci, false), "HKLM\\" + mci);
    EXPECT_EQ(ShownKey(mci, true),
              "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\MCI32");
    EXPECT_EQ(ShownKey("Software\\Ostrine Pelavo", true),
              "HKLM\\Software\\WOW6432Node\\Ostrine Pelavo");
}

TEST(DriveCommand, TheCdromLetterIsTheFirstFreeFromD) {
    // Bit 0 stands for A, so D is bit 3, or 8.
    auto bit = [](char letter) { return 1ul << (letter - 'A'); };
    EXPECT_EQ(FirstFreeLetter(bit('C') | bit('Z')), 'D');
    EXPECT_EQ(FirstFreeLetter(bit('A') | bit('C') | bit('D') | bit('E')), 'F');
    EXPECT_EQ(FirstFreeLetter(0), 'D') << "A and B are floppies' letters";
    // Bits 3 to 25 are set, leaving A, B and C free, yet none of them is offered: the answer is 0
    // instead of a letter.
    EXPECT_EQ(FirstFreeLetter(0x03FFFFF8ul), 0) << "D to Z taken";
}

// The last argument of ReplacingText matters when both versions read the same: false means a
// different build, which is still announced, and true gives an empty text.
TEST(DriveCommand, VersionsAreToldFromWhichToWhich) {
    EXPECT_EQ(ReplacingText("0.0.9", "0.1.0", false), "replacing version 0.0.9 with 0.1.0");
    EXPECT_EQ(ReplacingText("", "0.1.0", false), "replacing a build without a version with 0.1.0");
    EXPECT_EQ(ReplacingText("0.1.0", "0.1.0", false), "replacing another build of version 0.1.0");
    EXPECT_EQ(ReplacingText("0.1.0", "0.1.0", true), "");
    EXPECT_EQ(VersionAgainstTool("0.1.0", "0.1.0"), "0.1.0, the same as this tool");
    EXPECT_EQ(VersionAgainstTool("0.0.9", "0.1.0"),
              "0.0.9; this tool is 0.1.0: run pelavodrive install to put in 0.1.0");
}

} // namespace
} // namespace pelavodrive
