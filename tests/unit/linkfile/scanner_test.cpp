// The scanner's routines as one table: the input, the routine with its
// argument, what it gives, the token it stores and how many bytes it leaves.
#include "linkfile/memorystream.h"
#include "linkfile/scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row of one table names a scanner routine, its input and its argument, and a single loop
// drives every row through the same checks. A row's input becomes a fresh memory stream,
// RunRoutine calls the routine and folds its differing outputs into a Scan, and the loop compares
// status, token and bytes left over. The last of these matters as much as the status, since one
// routine starts where the one before stopped. Two more tests cover what a single call on a fresh
// stream can't show: searching again from a later position, and the plain string comparison.
enum class Routine {
    SkipOneOf, // arg: the byte set
    SkipLine,
    SkipToLineEnd,
    SkipToRange, // arg: low and high
    IsComment,
    ReadWord,
    ReadNumber,
    ReadText,    // arg: the delimiters
    FindSection, // arg: the head
    FindKey,     // arg: the key
};

struct Scan {
    int result;        // -99 for routines that give nothing
    std::string token; // the word or text stored, or the number in decimal
};

// Lies outside the 0 and 1 that the table expects as statuses, so a row for a routine without a
// result can't be mistaken for one that has a status.
constexpr int kNothing = -99;

// Outputs a routine lacks are filled with kNothing or the empty string, so the caller can compare
// every field for every routine. The argument is read only by the routines whose enumerator names
// one; the rows of the others pass "".
Scan RunRoutine(Routine routine, ByteStream* stream, const char* arg) {
    char word[kWordSize];
    char text[kTextSize];
    uint32_t number = 12345; // always written
    switch (routine) {
    case Routine::SkipOneOf:
        return {SkipOneOf(stream, arg), ""};
    case Routine::SkipLine:
        return {SkipLine(stream), ""};
    case Routine::SkipToLineEnd:
        SkipToLineEnd(stream);
        return {kNothing, ""};
    case Routine::SkipToRange:
        // Takes two characters from the argument, low then high: "09" stops at the digits '0' to
        // '9'. A row for this routine needs at least those two.
        SkipToRange(stream, arg[0], arg[1]);
        return {kNothing, ""};
    case Routine::IsComment:
        return {IsComment(stream), ""};
    case Routine::ReadWord: {
        int16_t result = ReadWord(stream, word);
        // The buffer starts uninitialised, so it is read only after a status of 0. ReadText's
        // buffer below is returned whatever the status, so that routine must leave a terminated
        // string even when it finds no text.
        return {result, result == 0 ? word : ""};
    }
    case Routine::ReadNumber: {
        int16_t result = ReadNumber(stream, &number);
        // Returned on failure too: rows such as "-5" expect status 1 together with "0", and a
        // number left untouched would show up as 12345.
        return {result, std::to_string(number)};
    }
    case Routine::ReadText: {
        int16_t result = ReadText(stream, arg, text);
        return {result, text};
    }
    case Routine::FindSection:
        return {FindSection(stream, arg), ""};
    case Routine::FindKey:
        return {FindKey(stream, arg), ""};
    }
    return {kNothing, ""};
}

using R = Routine;
// Both are longer than the 255 characters the rows expect to be kept. They must stay above kCases,
// which builds inputs from them while it is initialised; within one file that happens in order of
// definition.
const std::string k300(300, 'w');
const std::string k400(400, 'n');

struct Case {
    std::string input;
    Routine routine;
    const char* arg;
    int result;
    std::string token;
    // Shows what was consumed. ReadWord on "Ident=5" leaves 1, so the '=' is gone; on "word\r\nx"
    // it leaves 3, so the line end is still there for the next routine.
    size_t left; // bytes the stream still holds
};

// Status 0 means found or read, 1 means not, except for IsComment, where 1 is yes, and SkipLine,
// which gives 1 in all its rows. A failed search still moves the stream: FindKey on
// "[commands]\nident=5" leaves 17 of 18 bytes, having taken just the '[', while on "5\nident=5" it
// leaves 7, with the whole first line gone.
const Case kCases[] = {
    // Byte sets and lines.
    {"\nx", R::SkipOneOf, "\r\n", 0, "", 1},
    {"x\n", R::SkipOneOf, "\r\n", 1, "", 2},
    {"", R::SkipOneOf, "\r\n", 1, "", 0},
    {"abc\r\n\r\n\n\rnext", R::SkipLine, "", 1, "", 4},
    {"\n\n\nx", R::SkipLine, "", 1, "", 1},
    {"ab\n  \nx", R::SkipLine, "", 1, "", 4}, // a line of blanks is not empty
    {"abc", R::SkipLine, "", 1, "", 0},
    {"abc\r\nx", R::SkipToLineEnd, "", kNothing, "", 3},
    {"\rx", R::SkipToLineEnd, "", kNothing, "", 2},
    {"abc", R::SkipToLineEnd, "", kNothing, "", 0},
    {" = 755 frames", R::SkipToRange, "09", kNothing, "", 10},
    {"7 Seas", R::SkipToRange, "az", kNothing, "", 4},
    {"7 SEAS", R::SkipToRange, "az", kNothing, "", 4}, // a capital stops it and stays
    {"= \r\nx", R::SkipToRange, "09", kNothing, "", 3},
    {"no digits", R::SkipToRange, "09", kNothing, "", 0},
    // Comments.
    {"--x", R::IsComment, "", 1, "", 3},
    {"-x", R::IsComment, "", 0, "", 2},
    {"-", R::IsComment, "", 0, "", 1},
    {"x--", R::IsComment, "", 0, "", 3},
    {"", R::IsComment, "", 0, "", 0},
    // Words.
    {"Ident=5", R::ReadWord, "", 0, "ident", 1},
    {"Ident5", R::ReadWord, "", 0, "ident", 0}, // the 5 is the separator
    {"wait--until done\r\n", R::ReadWord, "", 0, "wait", 2},
    {"word\r\nx", R::ReadWord, "", 0, "word", 3},
    {"PLAY", R::ReadWord, "", 0, "play", 0},
    {" play", R::ReadWord, "", 1, "", 4},
    {"5play", R::ReadWord, "", 1, "", 4},
    {"--c\nx", R::ReadWord, "", 1, "", 2},
    {"\nx", R::ReadWord, "", 1, "", 2},
    {"", R::ReadWord, "", 1, "", 0},
    {"[cd]", R::ReadWord, "", 0, "", 3},            // a section head: the empty word
    {"caf\xc3\xa9!", R::ReadWord, "", 0, "caf", 2}, // bytes above 127 are no letters
    {std::string("a\0b", 3), R::ReadWord, "", 0, "a", 1},
    {k300 + " x", R::ReadWord, "", 0, std::string(255, 'w'), 1}, // cut, still consumed
    // Numbers.
    {"120 x", R::ReadNumber, "", 0, "120", 1},
    {"120\r\n", R::ReadNumber, "", 0, "120", 2},
    {"12--c\r\nx", R::ReadNumber, "", 0, "12", 3},
    {"12-3", R::ReadNumber, "", 0, "12", 1},
    {" 5", R::ReadNumber, "", 1, "0", 1}, // a blank is the separator of no number
    {"-5", R::ReadNumber, "", 1, "0", 1},
    {"--5\nx", R::ReadNumber, "", 1, "0", 2},
    {"\n", R::ReadNumber, "", 1, "0", 1},
    {"", R::ReadNumber, "", 1, "0", 0},
    {"7", R::ReadNumber, "", 0, "7", 0},
    {"4294967295", R::ReadNumber, "", 0, "4294967295", 0},
    {"4294967296", R::ReadNumber, "", 0, "0", 0}, // modulo 2^32
    {"99999999999999999999 ", R::ReadNumber, "", 0, "1661992959", 0},
    // Text.
    {"Songs of the Sea", R::ReadText, "\r\n", 0, "Songs of the Sea", 0},
    {"a -- B 7\r\nx", R::ReadText, "\r\n", 0, "a -- B 7", 3},
    {"\r\nx", R::ReadText, "\r\n", 1, "", 3},
    {"", R::ReadText, "\r\n", 1, "", 0},
    {k400 + "\n", R::ReadText, "\r\n", 0, std::string(255, 'n'), 1},
    // Sections.
    {"[CD]\r\nident", R::FindSection, "[cd]", 0, "", 5},
    {"[cd] more text\r\n\r\n\nx", R::FindSection, "[cd]", 0, "", 1},
    {" [cd]\nx", R::FindSection, "[cd]", 1, "", 0},
    {"[cdx]\n[cd]\nx", R::FindSection, "[cd]", 0, "", 1},
    {"[c\n[cd]\nx", R::FindSection, "[cd]", 0, "", 1},
    {"\n[cd]\nx", R::FindSection, "[cd]", 0, "", 1},
    {"\r[cd]\rx", R::FindSection, "[cd]", 0, "", 1},
    {"x\r\n[commands]\r\n[cd]\r\n[cd]\r\ny", R::FindSection, "[cd]", 0, "",
     7}, // the first head counts
    {"[cd]", R::FindSection, "[cd]", 0, "", 0},
    {"[cd\n]", R::FindSection, "[cd]", 1, "", 0},
    {"", R::FindSection, "[cd]", 1, "", 0},
    // Keys, from the start of a line.
    {"ident=5", R::FindKey, "ident", 0, "", 1},
    {"Ident\r\n5", R::FindKey, "ident", 0, "", 3},
    {"name=x\nident=5", R::FindKey, "ident", 0, "", 1},
    {"identity=5\nident=7", R::FindKey, "ident", 0, "", 1},
    {k300 + "\nident=7", R::FindKey, "ident", 0, "", 1},
    {"[commands]\nident=5", R::FindKey, "ident", 1, "", 17},
    {" ident=5", R::FindKey, "ident", 1, "", 0},
    {"5\nident=5", R::FindKey, "ident", 1, "", 7},
    {"-- c\nident=5", R::FindKey, "ident", 1, "", 7},
    {"name=x", R::FindKey, "ident", 1, "", 0},
};

TEST(Scanner, EachRoutineGivesItsResultAndLeavesTheStreamWhereItSays) {
    for (const Case& c : kCases) {
        // The routine appears as its position in the enum, counted from 0, and the input is cut to
        // 40 characters to keep the long rows readable.
        SCOPED_TRACE(testing::Message() << "routine " << static_cast<int>(c.routine) << " on \""
                                        << c.input.substr(0, 40) << "\"");
        // The length is passed explicitly because one input holds a NUL byte in its middle, which
        // a length taken from the C string would stop at.
        MemoryStream stream(c.input.data(), static_cast<uint32_t>(c.input.size()));
        Scan scan = RunRoutine(c.routine, &stream, c.arg);
        EXPECT_EQ(scan.result, c.result);
        EXPECT_EQ(scan.token, c.token);
        EXPECT_EQ(c.input.size() - stream.Position(), c.left);
    }
}

TEST(Scanner, FindSectionSearchesFromTheStartWhereverTheStreamStands) {
    const std::string input = "[cd]\nident=1\n[commands]\nwait\n";
    MemoryStream stream(input.data(), static_cast<uint32_t>(input.size()));
    // Leaves the stream at offset 24, behind the "[cd]" line, so the next search can succeed only
    // by going back to the start.
    ASSERT_EQ(FindSection(&stream, "[commands]"), 0);
    ASSERT_EQ(FindSection(&stream, "[cd]"), 0);
    // "[cd]" and its line feed take offsets 0 to 4, so the section's first line starts at 5.
    EXPECT_EQ(stream.Position(), 5u);
    // A bare stream answers Rewind with 1, and the search is expected to hand that status on.
    ByteStream bare;
    EXPECT_EQ(FindSection(&bare, "[cd]"), 1) << "the rewind's status";
}

// Here 1 means equal, the reverse of the scanner's 0 for success. The rows try a prefix on either
// side, so stopping at the end of the shorter string would fail one of them, and "Play" shows that
// case counts.
TEST(Scanner, SameStringComparesLengthAndEveryByte) {
    struct Case {
        const char *a, *b;
        int16_t same;
    } cases[] = {
        {"play", "play", 1},  {"play", "Play", 0}, {"play", "playx", 0},
        {"playx", "play", 0}, {"", "", 1},         {"", "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(SameString(c.a, c.b), c.same);
    }
}

} // namespace
