// The link file parser: command lines and their outcomes, whole files, the same
// outcome over every kind of stream, failed allocations and bad input.
#include "files.h"

#include "linkfile/countingstream.h"
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"
#include "linkfile/parser.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

using linkfile_test::FileTest;

// What a parse gave, in a form that compares and prints whole.
struct Outcome {
    // The -1 in opcode and detail equals what FreshStatus puts there, so a builder that sets
    // neither expects the parser to have left both alone. Zero would not do, as a line with an
    // unknown word gives a record with opcode 0.
    int32_t code = -1, opcode = -1, detail = -1;
    uint32_t ident = 0;
    std::string name;
    int32_t count = 0;
    std::string commands; // "opcode:n1,n2,...,n8;" per record
    bool script = false;
    // Compares all members, so a field added here must be filled both by Summarize and by the
    // builders Accepted, Refused and Script, or the tables stop matching.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed EXPECT_EQ; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{code " << o.code << " opcode " << o.opcode << " detail " << o.detail
               << " ident " << o.ident << " name '" << o.name << "' count " << o.count << " ["
               << o.commands << "]" << (o.script ? "" : " no script") << "}";
}

// Prints all eight numbers, also those the command does not use, so a stray value in an unused
// slot fails the comparison. The numbers print signed: "delay 4294967295" shows up as -1.
std::string Record(const ScriptCommand& c) {
    std::ostringstream out;
    out << c.opcode << ":";
    for (int i = 0; i < 8; ++i)
        out << (i ? "," : "") << c.numbers[i];
    return out.str() + ";";
}

// The status starts with values the parser must leave alone unless it writes them.
LoadStatus FreshStatus() {
    LoadStatus status;
    // No table expects -7, so a parse that returns without writing its code cannot pass for a
    // success (0) or for one of the expected errors (6 and 8).
    status.code = -7;
    std::strcpy(status.discName, "untouched");
    status.opcode = -1;
    status.detail = -1;
    return status;
}

// Takes over the script and releases it, so a caller must not touch the pointer afterwards. What
// the tests compare is first copied into the strings and integers of the Outcome. A null script
// gives just the three status values.
Outcome Summarize(LinkScript* script, const LoadStatus& status) {
    Outcome o;
    o.code = status.code;
    o.opcode = status.opcode;
    o.detail = status.detail;
    EXPECT_STREQ(status.discName, "untouched") << "the parser never writes discName";
    if (!script) return o;
    o.script = true;
    o.ident = script->ident;
    o.name = script->discName;
    o.count = script->count;
    int32_t walked = 0;
    for (ScriptCommand* c = script->firstCommand; c; c = c->next, ++walked)
        o.commands += Record(*c);
    // A non-fatal check: the ASSERT macros need a function returning void, and a return at this
    // point would also skip the release below.
    EXPECT_EQ(walked, script->count) << "count matches the list";
    ReleaseScript(script);
    return o;
}

// The base of most tests: one parse from a fresh status, checked for agreement between pointer and
// code, then summed up. The parse reads the stream forward, so each call is given a newly made
// one.
Outcome Parse(ByteStream* stream, RecordAllocator allocate = AllocateRecord) {
    LoadStatus status = FreshStatus();
    LinkScript* script = ParseLinkFile(stream, &status, allocate);
    EXPECT_EQ(script != nullptr, status.code == 0) << "a script exactly when the code is 0";
    return Summarize(script, status);
}

// Passes the length along with the bytes, so a NUL inside the text does not end the input.
Outcome ParseBytes(const std::string& bytes) {
    MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return Parse(&stream);
}

// The outcome of an accepted single command line, and of a refused one.
Outcome Accepted(const char* record, int32_t statusOpcode = -1) {
    // Ident stays 0 and the name empty, which is what a file without a [cd] section must give. The
    // status opcode stays -1 for words that take no numbers, such as stop or wait, and for unknown
    // words.
    Outcome o;
    o.code = 0;
    o.opcode = statusOpcode;
    o.count = 1;
    o.commands = record;
    o.script = true;
    return o;
}

// The detail counts from 1 and names the first number that is missing: "play 1 0" has numbers 1
// and 2, so it is refused with detail 3. No script is expected, whatever was read before the
// error.
Outcome Refused(int32_t code, int32_t opcode = -1, int32_t detail = -1) {
    Outcome o;
    o.code = code;
    o.opcode = opcode;
    o.detail = detail;
    return o;
}

// The line is stored without a line end, because the tests put their own head before it and their
// own end, or none, after it.
struct LineCase {
    const char* line;
    Outcome outcome;
};

// One byte of whatever kind separates a word or number from the next, and digits must follow at
// once; a second blank makes the number missing. Play without a first number is accepted with
// zeros, otherwise it needs four numbers, and all eight once a fifth is there. The second number
// of playtrack lands in the fifth slot. Values wrap modulo 2^32, so 99999999999999999999 becomes
// 1661992959.
const LineCase kLines[] = {
    {"PLAY 1 0 0 0", Accepted("1:1,0,0,0,0,0,0,0;", 1)},
    {"play", Accepted("1:0,0,0,0,0,0,0,0;", 1)},
    {"play 1 0", Refused(8, 1, 3)},
    {"play 1", Refused(8, 1, 2)},
    {"play 1 0 0", Refused(8, 1, 4)},
    {"play 1 0 0 0 2", Refused(8, 1, 6)},
    {"play 1 0 0 0 2 0", Refused(8, 1, 7)},
    {"play 1 0 0 0 2 0 0", Refused(8, 1, 8)},
    {"play 1 0 0 0 2 0 0 0 5 7", Accepted("1:1,0,0,0,2,0,0,0;", 1)},
    {"play 1 2 3 4 5 6 7 8", Accepted("1:1,2,3,4,5,6,7,8;", 1)},
    {"play 200 99 75 74", Accepted("1:200,99,75,74,0,0,0,0;", 1)}, // no range checks
    {"play  1 0 0 0", Accepted("1:0,0,0,0,0,0,0,0;", 1)},          // two blanks: number 1 missing
    {"play 1  0 0 0", Refused(8, 1, 2)},
    {"play 1,0,0,0", Accepted("1:1,0,0,0,0,0,0,0;", 1)},
    {"play12 0 0 0", Accepted("1:2,0,0,0,0,0,0,0;", 1)},  // the 1 is the separator
    {"play1 0 0 0 2", Accepted("1:0,0,0,0,0,0,0,0;", 1)}, // ... and the blank a second one
    {"play 1 0 0--x", Refused(8, 1, 4)},
    {"play 1 0 0 0 -- all of track 1", Accepted("1:1,0,0,0,0,0,0,0;", 1)},
    {"play --", Accepted("1:0,0,0,0,0,0,0,0;", 1)},
    {"loop 2 0 0 0", Refused(8, 7, 5)},
    {"loop 2 0 0 0 0 0 0 0", Refused(8, 7, 5)},
    {"loop", Accepted("7:0,0,0,0,0,0,0,0;", 7)},
    {"loop 0 0 0 0 3 0 0 0", Accepted("7:0,0,0,0,3,0,0,0;", 7)},
    {"loop 0 0 0 0", Accepted("7:0,0,0,0,0,0,0,0;", 7)},
    {"loop 3 0 10 0 3 1 0 0", Accepted("7:3,0,10,0,3,1,0,0;", 7)},
    {"loop 3 0 10 0 3 1", Refused(8, 7, 7)},
    {"delay", Refused(8, 8, 1)},
    {"delay5", Refused(8, 8, 1)}, // the 5 is the separator
    {"delay 120 -- two seconds", Accepted("8:120,0,0,0,0,0,0,0;", 8)},
    {"delay 4294967295", Accepted("8:-1,0,0,0,0,0,0,0;", 8)},
    {"delay 4294967296", Accepted("8:0,0,0,0,0,0,0,0;", 8)}, // modulo 2^32
    {"delay 99999999999999999999", Accepted("8:1661992959,0,0,0,0,0,0,0;", 8)},
    {"playtrack 3", Accepted("6:3,0,0,0,0,0,0,0;", 6)},
    {"playtrack 3 5", Accepted("6:3,0,0,0,5,0,0,0;", 6)},
    {"playtrack 3 5 7", Accepted("6:3,0,0,0,5,0,0,0;", 6)},
    {"playtrack", Refused(8, 6, 1)},
    {"playtrack --3", Refused(8, 6, 1)},
    {"pause 5", Accepted("5:0,0,0,0,0,0,0,0;")},
    {"stop", Accepted("4:0,0,0,0,0,0,0,0;")},
    {"eject now", Accepted("3:0,0,0,0,0,0,0,0;")},
    {"PlayPause", Accepted("2:0,0,0,0,0,0,0,0;")},
    {"wait--now", Accepted("9:0,0,0,0,0,0,0,0;")},
    {"resume", Accepted("0:0,0,0,0,0,0,0,0;")},
    {"playx 1 0 0 0", Accepted("0:0,0,0,0,0,0,0,0;")},
};

TEST(ParseCommandLine, EachLineGivesItsRecordOrItsSyntaxError) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        // The empty end lets the input stop right behind the command, so the end of the file must
        // close a line just as CR, LF or both do.
        for (const char* end : {"\r\n", "\n", "\r", ""}) {
            SCOPED_TRACE(testing::Message() << "line end " << testing::PrintToString(end));
            EXPECT_EQ(ParseBytes(std::string("[commands]\r\n") + c.line + end), c.outcome);
        }
    }
}

TEST(ParseCommandLine, EveryTableWordGivesItsOpcodeAndNothingElseDoes) {
    for (const CommandWord& entry : kCommandWords) {
        SCOPED_TRACE(entry.word);
        // Comparing addresses rather than text also shows that no word stands in the table twice:
        // one of two equal entries would get the other's address.
        EXPECT_EQ(FindCommandWord(entry.word), &entry);
        EXPECT_STREQ(CommandWordOf(entry.opcode), entry.word);
    }
    EXPECT_EQ(kCommandWordCount, 9);
    // The table must stay in opcode order without gaps, entry 0 holding opcode 1. Opcode 0 is left
    // for the record of an unknown word and therefore has no word of its own.
    for (int32_t i = 0; i < kCommandWordCount; ++i)
        EXPECT_EQ(kCommandWords[i].opcode, i + 1);
    // The lookup expects its caller to fold the case first. That the parser does so shows in
    // kLines, where "PlayPause" gives opcode 2.
    EXPECT_EQ(FindCommandWord("Play"), nullptr) << "words are compared folded";
    EXPECT_EQ(CommandWordOf(0), nullptr);
    EXPECT_EQ(CommandWordOf(10), nullptr);
}

const char kExample[] = "[cd]\r\n"
                        "ident=755\r\n"
                        "name=Songs of the Sea\r\n"
                        "[commands]\r\n"
                        "play 1 0 0 0 2 0 0 0 -- all of track 1\r\n"
                        "wait\r\n"
                        "delay 120\r\n"
                        "loop 3 0 10 0 3 1 0 0\r\n";

// Copies name and commands into strings, so a caller may pass the c_str() of a temporary, which
// lives until the call's full expression ends.
Outcome Script(uint32_t ident, const char* name, int32_t count, const char* commands,
               int32_t statusOpcode = -1) {
    Outcome o;
    o.code = 0;
    o.opcode = statusOpcode;
    o.ident = ident;
    o.name = name;
    o.count = count;
    o.commands = commands;
    o.script = true;
    return o;
}

const char kWait[] = "9:0,0,0,0,0,0,0,0;";
const char kStop[] = "4:0,0,0,0,0,0,0,0;";
const char kPlay1[] = "1:1,0,0,0,0,0,0,0;";

struct FileCase {
    const char* what;
    std::string file;
    Outcome outcome;
};

// Must stand above kFiles: globals of one source file are initialized from top to bottom, and
// kFiles reads this string while it is being built.
const std::string kWaitStop = std::string(kWait) + kStop;

// The command list ends at the first line that begins with something other than a letter, be it a
// blank, a digit, a dash or a bracket; empty lines are passed over. Under [cd] such a line ends
// the search for keys too. A name begins at its first letter, so "7 Seas" gives "Seas", and keeps
// its trailing blanks. An ident wraps: 4294967301 is 2^32 + 5 and gives 5.
const FileCase kFiles[] = {
    {"the example", kExample,
     Script(755, "Songs of the Sea", 4,
            "1:1,0,0,0,2,0,0,0;9:0,0,0,0,0,0,0,0;8:120,0,0,0,0,0,0,0;7:3,0,10,0,3,1,0,0;", 7)},
    {"commands first, a head ends the list", "[commands]\nwait\n[cd]\nident=755\nname=Sea\n",
     Script(755, "Sea", 1, kWait)},
    {"no [cd] section", "[commands]\nwait\nstop\n", Script(0, "", 2, kWaitStop.c_str())},
    {"a comment line under [cd]", "[cd]\n-- the disc\nident=755\nname=Sea\n[commands]\nwait\n",
     Script(0, "", 1, kWait)},
    {"name above ident", "[cd]\nname=Sea\nident=755\n[commands]\nwait\n",
     Script(755, "Sea", 1, kWait)},
    {"ident = 755 frames", "[CD]\nIDENT = 755 frames\n[commands]\nwait\n",
     Script(755, "", 1, kWait)},
    {"name=7 Seas", "[cd]\nident=1\nname=7 Seas\n[commands]\n", Script(1, "Seas", 0, "")},
    {"a name is kept as written", "[cd]\nident=1\nNAME: The Sea -- 2 \n[commands]\n",
     Script(1, "The Sea -- 2 ", 0, "")},
    {"a name without an ident is not read", "[cd]\nname=Sea\n[commands]\nwait\n",
     Script(0, "", 1, kWait)},
    {"an ident without digits", "[cd]\nident=none\nname=Sea\n[commands]\n",
     Script(0, "Sea", 0, "")},
    {"an ident line ends the search at a blank line start", "[cd]\n ident=5\n[commands]\n",
     Script(0, "", 0, "")},
    {"an ident beyond 2^32 wraps", "[cd]\nident=4294967301\n[commands]\n", Script(5, "", 0, "")},
    {"the last line is the head", "[cd]\nident=9\n[commands]", Script(9, "", 0, "")},
    {"the last line is the head with its line end", "[commands]\r\n", Script(0, "", 0, "")},
    {"no [commands] head", "[cd]\nident=755\nwait\n", Refused(6)},
    {"a head not in the first column", " [commands]\nwait\n", Refused(6)},
    {"an empty file", "", Refused(6)},
    {"a comment line ends the list", "[commands]\nwait\n-- then\nstop\n", Script(0, "", 1, kWait)},
    {"a line beginning with a blank ends the list", "[commands]\nwait\n stop\nstop\n",
     Script(0, "", 1, kWait)},
    {"a line of blanks ends the list", "[commands]\nwait\n   \nstop\n", Script(0, "", 1, kWait)},
    {"empty lines are passed over", "[commands]\r\n\r\nwait\r\n\r\n\r\nstop\r\n\r\n",
     Script(0, "", 2, kWaitStop.c_str())},
    {"a digit line ends the list", "[commands]\nwait\n5\nstop\n", Script(0, "", 1, kWait)},
    {"the first [commands] head counts", "[commands]\nwait\n[commands]\nstop\n",
     Script(0, "", 1, kWait)},
    {"a syntax error in the third line", "[commands]\nwait\nstop\nplay 1 0\nwait\n",
     Refused(8, 1, 3)},
    {"a delay error after a play", "[commands]\nplay 1 0 0 0\ndelay\n", Refused(8, 8, 1)},
    {"CR-only line ends", "[cd]\rident=5\rname=Sea\r[commands]\rwait\rstop\r",
     Script(5, "Sea", 2, kWaitStop.c_str())},
    {"mixed line ends", "[cd]\r\nident=5\nname=Sea\r[commands]\n\rwait\r\n\nstop",
     Script(5, "Sea", 2, kWaitStop.c_str())},
    {"text after a head", "[commands] and more\nplay 1 0 0 0\n", Script(0, "", 1, kPlay1, 1)},
};

TEST(ParseFile, WholeFilesGiveTheirScriptOrTheirCode) {
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseBytes(c.file), c.outcome);
    }
}

// Adds nothing to the fixture but a suite name; the test needs the folder because it parses real
// files.
class ParseStreams : public FileTest {};

// The buffered file, the counting wrapper and memory must not change a single outcome.
TEST_F(ParseStreams, EveryKindOfStreamGivesTheSameOutcome) {
    std::vector<std::string> files;
    for (const FileCase& c : kFiles)
        files.push_back(c.file);
    // No line end is added here, so with these inputs each stream meets its end while the parser
    // is still inside a command line.
    for (const LineCase& c : kLines)
        files.push_back(std::string("[commands]\n") + c.line);
    for (const std::string& file : files) {
        SCOPED_TRACE(file.substr(0, 60));
        // The result from memory is the yardstick. Whether it is right itself is settled by the
        // table tests above, which parse the same texts from memory.
        Outcome inMemory = ParseBytes(file);
        std::string path = Write("same.lnk", file);
        FileStream fileStream(path.c_str());
        EXPECT_EQ(Parse(&fileStream), inMemory);
        MemoryStream memory(file.data(), static_cast<uint32_t>(file.size()));
        CountingStream counting(memory);
        EXPECT_EQ(Parse(&counting), inMemory);
    }
}

TEST(ParseWhere, ACountingStreamTellsTheLineWhereTheParseStopped) {
    struct Case {
        const char* what;
        std::string file;
        uint32_t line, column;
    } cases[] = {
        {"a syntax error stops on its line end",
         std::string(kExample) + "wait\r\nplay 1 0\r\nstop\r\n", 10, 9},
        {"a comment ends the list", "[commands]\nwait\n-- done\nstop\n", 3, 8},
        {"a head ends the list", "[commands]\rwait\r[cd]\r", 3, 2},
        {"the whole file", kExample, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream memory(c.file.data(), static_cast<uint32_t>(c.file.size()));
        CountingStream counting(memory);
        LoadStatus status = FreshStatus();
        // The first case is refused, so ReleaseScript is handed a null pointer there. The position
        // is read after the parse, as the counting stream outlives it.
        ReleaseScript(ParseLinkFile(&counting, &status));
        EXPECT_EQ(counting.Line(), c.line);
        EXPECT_EQ(counting.Column(), c.column);
    }
}

// What a watch was told, each event with the place the stream stood on:
// "word@4:6 number0+@4:8 ...", a number with digits marked + and without -.
struct Told {
    // Must point to the very stream the parser reads, since Tell asks it for its place at the
    // moment of each event.
    const CountingStream* stream;
    std::string events;
};

// The callback the parser runs at each event. The context comes back as an untyped pointer and has
// to be the Told that ParseWatched put into the watch. Index and found are used for number events
// alone; the index counts from 0, so number2 is what a refusal calls detail 3.
void Tell(void* context, ParseEvent event, int32_t index, int32_t found) {
    Told& told = *static_cast<Told*>(context);
    // Indexed by the event's value, so the order must follow that of ParseEvent.
    const char* names[] = {"ident", "name", "word", "number"};
    std::ostringstream out;
    out << (told.events.empty() ? "" : " ") << names[event];
    if (event == ParsedNumber) out << index << (found ? "+" : "-");
    out << "@" << told.stream->Line() << ":" << told.stream->Column();
    told.events += out.str();
}

// Does the work of Parse with a watch attached and hands the events back through the second
// parameter, replacing what it held. The stream, the record of events and the watch are locals
// that stay alive until the parse has returned.
Outcome ParseWatched(const std::string& bytes, std::string& events) {
    MemoryStream memory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CountingStream counting(memory);
    Told told{&counting, ""};
    const ParseWatch watch{Tell, &told};
    LoadStatus status = FreshStatus();
    LinkScript* script = ParseLinkFile(&counting, &status, AllocateRecord, &watch);
    events = told.events;
    return Summarize(script, status);
}

// A watch learns where the parser read each part and changes no outcome.
TEST(ParseWatch, TellsWhereEachPartWasReadAndChangesNothing) {
    // The place is where reading goes on after the event. For "ident = 755" it is column 9, the
    // first digit. A word or number is told after its separator has been taken: "play 1" ends at
    // column 6, the blank is column 7, so number0 is told at column 8. At a line end nothing is
    // taken, so "wait" is told at column 5. An unknown word such as resume brings no number
    // events.
    struct Case {
        std::string file;
        const char* events;
    } cases[] = {
        {"[cd]\nident = 755\nname=Sea\n[commands]\nplay 1 0  0\n",
         "ident@2:9 name@3:6 word@5:6 number0+@5:8 number1+@5:10 number2-@5:11"},
        {"[commands]\nplaytrack 3\nwait\ndelay 60 -- a second\n",
         "word@2:11 number0+@2:12 number4-@2:12 word@3:5 word@4:7 number0+@4:10"},
        {"[commands]\nplay\nresume 5\n", "word@2:5 number0-@2:5 word@3:8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string events;
        EXPECT_EQ(ParseWatched(c.file, events), ParseBytes(c.file));
        EXPECT_EQ(events, c.events);
    }
    // Runs both tables again with a watch, this time against the expected outcomes, so refused
    // input is covered as well.
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        std::string events;
        EXPECT_EQ(ParseWatched(std::string("[commands]\n") + c.line, events), c.outcome);
    }
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.what);
        std::string events;
        EXPECT_EQ(ParseWatched(c.file, events), c.outcome);
    }
}

// Fails the n-th allocation from now on; C heap memory otherwise.
int allocationsUntilFailure = 0;
// Counts the failed request too; the test reads it after a complete run to learn how many places
// there are to fail.
int allocationsMade = 0;

void* FailingAllocator(size_t bytes) {
    ++allocationsMade;
    // The counter is lowered before the test, so a start of 1 fails the very first request and a
    // start of 3 the third. Starting from -1 it moves away from 0 and nothing fails. After a
    // failure it goes negative, and later requests succeed again.
    if (--allocationsUntilFailure == 0) return nullptr;
    return AllocateRecord(bytes);
}

TEST(ParseMemory, RunningOutAnywhereFreesEverythingAndGivesCode6) {
    const std::string file = kExample;
    allocationsUntilFailure = -1;
    allocationsMade = 0;
    // This parse uses the default allocator and leaves both counters alone; the next one must give
    // the same outcome through the counting allocator.
    Outcome full = ParseBytes(file);
    MemoryStream counted(file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_EQ(Parse(&counted, FailingAllocator), full);
    const int needed = allocationsMade;
    // Fatal because the loop below indexes opcodeBefore, which has five entries, with n - 1.
    ASSERT_EQ(needed, 5) << "the script and its four records";
    // The status opcode is the one of the last command whose numbers were read.
    const int32_t opcodeBefore[] = {-1, -1, 1, 1, 8};
    for (int n = 1; n <= needed; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        // Has to be set anew for each round, since the allocator counts it down.
        allocationsUntilFailure = n;
        MemoryStream stream(file.data(), static_cast<uint32_t>(file.size()));
        // A record is allocated before its numbers are read. With n = 4 the record for delay
        // fails: play has set the opcode to 1 and wait has not changed it. With n = 5 the one for
        // loop fails, and the status still shows 8 from delay.
        EXPECT_EQ(Parse(&stream, FailingAllocator), Refused(6, opcodeBefore[n - 1]));
    }
}

class BadInput : public FileTest {};

// Whatever the file holds, the parse gives a script or a status and leaks
// nothing (the sanitize build checks the heap, the fixture the handles).
TEST_F(BadInput, AnythingGivesAScriptOrAStatus) {
    const std::string megabyte(1 << 20, 'x');
    // The length is given because a string built from the literal alone would end at the first
    // NUL. The NUL behind wait serves as a separator, while the one that begins the next line ends
    // the list.
    const std::string nuls("[commands]\nwait\0stop\n\0play\nstop\n", 31);
    // Names are cut to 255 bytes, while overlong words and keys are taken as unknown: "play" with
    // 296 letters more gives opcode 0, not a play. The literal after \xff is split because a hex
    // escape would otherwise take in the digit 1 that follows. The 20-digit ident is kept unsigned
    // and wraps to 3944680146.
    struct Case {
        const char* what;
        std::string file;
        Outcome outcome;
    } cases[] = {
        {"an empty file", "", Refused(6)},
        {"no line ends at all", "[commands]wait stop", Script(0, "", 0, "")},
        {"no line end after the last command", "[commands]\nwait", Script(0, "", 1, kWait)},
        {"LF only", "[commands]\nwait\nstop\n", Script(0, "", 2, kWaitStop.c_str())},
        {"CR only", "[commands]\rwait\rstop\r", Script(0, "", 2, kWaitStop.c_str())},
        {"mixed, LF CR counted as two ends", "[commands]\n\rwait\n\r\r\nstop\r",
         Script(0, "", 2, kWaitStop.c_str())},
        {"NUL bytes", nuls, Script(0, "", 1, kWait)},
        {"bytes above 127 as a separator",
         "[commands]\nplay\xff"
         "1 0 0 0\n",
         Script(0, "", 1, kPlay1, 1)},
        {"bytes above 127 begin a line", "[commands]\nwait\n\xe9t\xe9\nstop\n",
         Script(0, "", 1, kWait)},
        {"a 1 MiB line after a command", "[commands]\nwait " + megabyte + "\nstop\n",
         Script(0, "", 2, kWaitStop.c_str())},
        {"a 1 MiB word", "[commands]\n" + megabyte + "\nstop\n",
         Script(0, "", 2, (std::string("0:0,0,0,0,0,0,0,0;") + kStop).c_str())},
        {"a 1 MiB name", "[cd]\nident=1\nname=" + megabyte + "\n[commands]\n",
         Script(1, std::string(255, 'x').c_str(), 0, "")},
        {"a 300-letter word", "[commands]\nplay" + std::string(296, 'y') + " 1 0\nwait\n",
         Script(0, "", 2, (std::string("0:0,0,0,0,0,0,0,0;") + kWait).c_str())},
        {"a 300-letter key", "[cd]\n" + std::string(300, 'k') + "\nident=5\n[commands]\n",
         Script(5, "", 0, "")},
        {"a 400-byte name", "[cd]\nident=1\nname=" + std::string(400, 'N') + "\n[commands]\nwait\n",
         Script(1, std::string(255, 'N').c_str(), 1, kWait)},
        {"20-digit numbers", "[commands]\nplay 99999999999999999999 1 1 1\n",
         Script(0, "", 1, "1:1661992959,1,1,1,0,0,0,0;", 1)},
        {"a 20-digit ident", "[cd]\nident=12345678901234567890\n[commands]\n",
         Script(3944680146u, "", 0, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Write("bad.lnk", c.file);
        // Reads from a real file, so the megabyte cases also pass through the file stream's
        // buffering.
        FileStream stream(path.c_str());
        EXPECT_EQ(Parse(&stream), c.outcome);
    }
}

TEST_F(BadInput, AFileThatCannotBeOpenedGivesCode6) {
    std::string held = Write("held.lnk", kExample);
    int hold = sim::HoldFileForWriting(held.c_str());
    // Without the hold the last case would find a readable file and parse it with success.
    ASSERT_NE(hold, 0);
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"a directory", Folder("folder.lnk")},
        {"a path naming nothing", dir + "/missing.lnk"},
        {"a path in a folder that does not exist", dir + "/none/missing.lnk"},
        {"the empty path", ""},
        {"a file held open for writing", held},
    };
    // Opening fails inside the constructor without a sign here; the parse then reports code 6, the
    // same as for an empty file or one without a [commands] head.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileStream stream(c.path.c_str());
        EXPECT_EQ(Parse(&stream), Refused(6));
    }
    // The hold must be gone before the file is opened again below. The count of 4 then shows that
    // the refused attempt left the contents whole.
    sim::ReleaseFile(hold);
    FileStream released(held.c_str());
    EXPECT_EQ(Parse(&released).count, 4) << "once the writer is gone, the file reads";
}

} // namespace
