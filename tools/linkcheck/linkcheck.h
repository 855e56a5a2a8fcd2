// linkcheck: what the program would make of a link file, said to its author.
// The checking part is the same in every build: the product's parser runs over
// the file's bytes, and warnings come from the parsed script and a light look
// at its lines. The host build adds --play (the whole program on the simulated
// platform); every build can ask a drive for its disc's ident.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "linkfile/script.h"

namespace linkcheck {

enum class Severity { Warning, Error };

// One finding. Line and column count from 1; line 0 is the file as a whole.
struct Diagnostic {
    uint32_t line = 0;
    uint32_t column = 0;
    Severity severity = Severity::Warning;
    std::string message;
};

// Where the parser read one number of a command: its reading began at
// column on the command's line, and found says whether digits stood there.
struct NumberPlace {
    bool read = false; // the parser tried this number
    bool found = false;
    uint32_t column = 0;
};

// One command record as the parser built it, with where it came from.
struct Command {
    uint32_t line = 0;
    std::string word; // folded, as the parser compared it; cut at 255 letters
    int32_t opcode = 0;
    int32_t numbers[8] = {};
    NumberPlace places[8];   // by the record's number
    uint32_t restColumn = 0; // where the parser's reading of the line ended
};

// A file checked: what the program would load, or why not.
struct CheckedFile {
    std::string argument; // as given on the command line
    std::string path;     // what the program opens for that text
    bool readable = false;
    std::string readError; // the platform's reason when not readable
    std::string bytes;

    LoadStatus status{};   // as the parser left it (opcode and detail 0 when unwritten)
    uint32_t stopLine = 0; // where the parser stopped reading
    uint32_t stopColumn = 0;
    // With a syntax error, the record the parser was reading when it stopped.
    Command refusedCommand;
    // Where the parser read the ident's digits and the name; line 0 when it
    // found no such key.
    uint32_t identLine = 0, identColumn = 0;
    uint32_t nameLine = 0, nameColumn = 0;
    bool parsed = false; // the parser gave a script
    uint32_t ident = 0;
    std::string name;
    std::vector<Command> commands;
    std::vector<Diagnostic> diagnostics; // in line order, file-level first

    // The file would be loaded: a script came back and nothing is an error.
    bool Loaded() const;
};

// Reads and parses the file named by argument (a program's command-line text)
// and adds the warnings; with warningsAreErrors they are errors.
CheckedFile CheckFile(const std::string& argument, bool warningsAreErrors);
// The same over bytes already in memory (argument is only reported).
CheckedFile CheckBytes(const std::string& argument, std::string bytes, bool warningsAreErrors);

// The line texts of a file without their line ends; index 0 is line 1. CR LF,
// CR alone and LF alone each end a line, as the product's streams count them.
std::vector<std::string_view> SplitLines(std::string_view bytes);
// The first word of a text as the product's scanner reads it ("" when none).
std::string FirstWord(std::string_view text);

// Warnings about the path text and the file's first bytes, for any file,
// parsed or not.
void AddFileWarnings(CheckedFile& file);
// The warnings of a parsed file (the parser's findings are already in it).
void AddWarnings(CheckedFile& file);

// What the listing of a run says, once, of a pause the drive refuses (262):
// in a loop's pass, and of a pause command.
extern const char kLoopPauseNote[];
extern const char kPauseNote[];

// Readable forms.
std::string LengthText(uint32_t frames); // "0:10.05"
std::string TimeText(uint64_t ms);       // "12.345s", a run's time in a listing
// A folded run's line: "  (the same again 7 times, to 9.500s)", with "3
// requests" when a block of them came again, and "once" for one copy.
std::string AgainText(uint64_t copies, uint64_t block, uint64_t untilMs);
// An ident one frame off the drive's report told by the rule behind it
// (": one frame more than the drive reports, ..."); "" when it is not.
std::string OneFrameRule(uint32_t ident, uint32_t reported);
std::string CommandText(const Command& command);
// "play: start second missing (code 8, opcode 1, detail 3)"; why, when given,
// takes the place of "start second missing".
std::string RefusalText(const LoadStatus& status, const std::string& why = "");
// "start minute", "ticks", "first track" for a syntax error's detail; "" for
// one that names no single number.
std::string NumberName(int32_t opcode, int32_t detail);
// A syntax error said from what stood where the missing number should begin,
// when that tells more than "missing" (two separators in a row, a digit taken
// as the word's separator); "" otherwise.
std::string MissingNumberWhy(const CheckedFile& file);

// JSON.
std::string JsonString(std::string_view text);
// The object of one file on one line; requests (JSON objects) are added as
// "requests" when given.
std::string FileJson(const CheckedFile& file, const std::vector<std::string>* requests);

// The whole tool: the arguments after the program's name; returns the exit status.
int LinkcheckMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The man page of --help.
extern const char kHelpText[];

} // namespace linkcheck
