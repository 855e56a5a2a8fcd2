// The command-line rule of the entry: the program's name and the bytes 0x01 to
// 0x20 after it go, everything else stays as it is.
#include "app/app.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a table of whole command lines through CommandLineText and compares what comes back with
// the text expected after the program's name. The rows share no state, so their order is free, and
// a failure names its row and prints the line.
struct Case {
    const char* name;
    const char* line;
    const char* text;
};

const Case kCases[] = {
    {"bare name", "pelavo.exe C:\\a.link", "C:\\a.link"},
    {"quoted name with a blank", "\"C:\\Program Files\\pelavo.exe\" C:\\a.link", "C:\\a.link"},
    {"closing quote goes with the name", "\"pelavo.exe\"C:\\a.link", "C:\\a.link"},
    {"no closing quote: all of it is the name", "\"C:\\Program Files\\pelavo.exe C:\\a.link", ""},
    {"quotes around the path stay", "pelavo.exe \"C:\\my file.link\"", "\"C:\\my file.link\""},
    {"blanks inside and after stay", "pelavo.exe my  file.link  \t", "my  file.link  \t"},
    {"tabs and control bytes after the name go", "pelavo.exe\t\x01\x1f \x20x.link", "x.link"},
    {"bytes from 0x80 belong to the name", "pel\x80\xffvo.exe x.link", "x.link"},
    {"a byte from 0x80 starts the text", "pelavo.exe \x81x.link", "\x81x.link"},
    {"leading blank: no name to take", " pelavo.exe x.link", "pelavo.exe x.link"},
    {"leading tab: no name to take", "\tpelavo.exe x.link", "pelavo.exe x.link"},
    {"name alone", "pelavo.exe", ""},
    {"name and blanks", "pelavo.exe \t ", ""},
    {"empty line", "", ""},
};

TEST(CommandLine, TextAfterTheProgramName) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(CommandLineText(c.line)), c.text) << "line: " << c.line;
    }
}

} // namespace
