// Warnings: what the program accepts without a word but an author almost never
// means. Each rule looks at the parsed script and where the parser read each
// of its parts, walks the [cd] keys with the product's scanner routines (the
// parser stops at the key it looks for), or takes a light look at a line's
// bytes.
#include <cstdio>

#include "linkfile/countingstream.h"
#include "linkfile/memorystream.h"
#include "linkfile/scanner.h"
#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {

namespace {

using Lines = std::vector<std::string_view>;

void Warn(CheckedFile& file, uint32_t line, uint32_t column, std::string message) {
    file.diagnostics.push_back({line, column, Severity::Warning, std::move(message)});
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// A letter of either case, as the parser takes a word's.
bool IsAnyLetter(char byte) {
    return IsLetter(Fold(static_cast<unsigned char>(byte)));
}
bool IsBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

std::string_view LineText(const Lines& lines, uint32_t line) {
    return line >= 1 && line <= lines.size() ? lines[line - 1] : std::string_view();
}

size_t IndentOf(std::string_view text) {
    size_t indent = 0;
    while (indent < text.size() && IsBlank(text[indent]))
        ++indent;
    return indent;
}

// The first word of a line after its blanks and tabs.
std::string IndentedWord(std::string_view text) {
    return FirstWord(text.substr(IndentOf(text)));
}

// What a line that ends a run of statements begins with.
std::string Lead(std::string_view text) {
    if (IndentOf(text) == text.size()) return "holds only blanks";
    if (text[0] == ' ') return "begins with a blank";
    if (text[0] == '\t') return "begins with a tab";
    if (text.substr(0, 2) == "--") return "begins with a comment";
    if (IsDigit(text[0])) return "begins with a digit";
    return "begins with '" + std::string(1, text[0]) + "'";
}

// The first line from `from` on that is a section head; one past the last line if none.
uint32_t NextHead(const Lines& lines, uint32_t from) {
    uint32_t line = from;
    while (line <= lines.size() && LineText(lines, line).substr(0, 1) != "[")
        ++line;
    return line;
}

std::string_view DigitRun(std::string_view text, uint32_t column) {
    size_t from = column - 1, to = from;
    while (to < text.size() && IsDigit(text[to]))
        ++to;
    return text.substr(from, to - from);
}

bool AboveU32(std::string_view digits) {
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove_prefix(1);
    return digits.size() > 10 || (digits.size() == 10 && digits > "4294967295");
}

void WarnIfWrapped(CheckedFile& file, uint32_t line, uint32_t column, std::string_view digits,
                   uint32_t value) {
    if (!AboveU32(digits)) return;
    char text[64];
    std::snprintf(text, sizeof text, " is more than 4294967295 and wraps to %u", value);
    Warn(file, line, column, std::string(digits) + text);
}

// A number is digits alone: a sign before it is no part of it.
void WarnIfSigned(CheckedFile& file, uint32_t line, std::string_view text, uint32_t column,
                  std::string_view digits, const char* outcome) {
    if (column < 2 || column - 2 >= text.size() || digits.empty()) return;
    char sign = text[column - 2];
    if (sign != '-' && sign != '+') return;
    Warn(file, line, column - 1,
         std::string("the '") + sign + "' before " + std::string(digits) +
             " is skipped: numbers have no sign, and " + outcome);
}

// A number as written, with the value the program keeps when it is another
// (a number from 2^31 on is a negative 32-bit one).
std::string Written(std::string_view digits, int32_t value) {
    std::string text(digits);
    if (value < 0) text += " (kept as " + std::to_string(value) + ")";
    return text;
}

// ---- the [cd] section -------------------------------------------------------

struct DiscLook {
    bool section = false;
    uint32_t headLine = 0;
    uint32_t runEnd = 0; // the line at which the search for keys stops
    bool identInRun = false;
    bool nameInRun = false;
};

// The head's line: the stream stands past it and the empty lines after it,
// or at the end of the file on the head's own line.
uint32_t HeadLine(const StreamPlace& place, const Lines& lines) {
    if (place.column > 1) return place.line;
    uint32_t line = place.line - 1;
    while (line > 1 && LineText(lines, line).empty())
        --line;
    return line;
}

// The unbroken run of key lines below the head, walked as the key search walks it.
void WalkKeyRun(CountingStream& stream, DiscLook& look) {
    char word[kWordSize];
    for (;;) {
        look.runEnd = stream.Line();
        int16_t noWord = ReadWord(&stream, word);
        if (noWord != 0 || word[0] == '\0') return;
        look.identInRun = look.identInRun || SameString(word, "ident");
        look.nameInRun = look.nameInRun || SameString(word, "name");
        SkipLine(&stream);
    }
}

DiscLook LookAtDisc(const CheckedFile& file, const Lines& lines) {
    MemoryStream memory(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
    CountingStream stream(memory);
    DiscLook look;
    if (FindSection(&stream, "[cd]") != 0) return look;
    look.section = true;
    look.headLine = HeadLine(stream.Place(), lines);
    WalkKeyRun(stream, look);
    return look;
}

void CheckIdent(CheckedFile& file, const Lines& lines, const DiscLook& look) {
    if (!look.section) return Warn(file, 0, 0, "no [cd] section: the file plays on any disc");
    if (file.identLine == 0) {
        std::string message = "no ident under [cd]: the file plays on any disc";
        if (look.nameInRun) message += ", and its name is not read";
        return Warn(file, look.headLine, 1, message);
    }
    std::string_view text = LineText(lines, file.identLine);
    std::string_view digits = DigitRun(text, file.identColumn);
    WarnIfSigned(file, file.identLine, text, file.identColumn, digits,
                 ("the program reads the ident as " + std::to_string(file.ident)).c_str());
    WarnIfWrapped(file, file.identLine, file.identColumn, digits, file.ident);
    if (file.ident != 0) return;
    Warn(file, file.identLine, file.identColumn,
         digits.empty() ? "ident has no digits: the file plays on any disc"
                        : "ident is 0: the file plays on any disc");
}

void CheckName(CheckedFile& file, const Lines& lines) {
    if (file.nameLine == 0) return;
    std::string_view text = LineText(lines, file.nameLine);
    size_t length = text.size() >= file.nameColumn ? text.size() - (file.nameColumn - 1) : 0;
    if (length <= 255) return;
    Warn(file, file.nameLine, file.nameColumn + 255,
         "the disc name is cut at 255 bytes (it has " + std::to_string(length) + ")");
}

// Key lines below the end of the run are never looked at.
void CheckUnreadKeys(CheckedFile& file, const Lines& lines, const DiscLook& look) {
    if (!look.section || LineText(lines, look.runEnd).substr(0, 1) == "[") return;
    uint32_t end = NextHead(lines, look.runEnd);
    for (uint32_t line = look.runEnd; line < end; ++line) {
        std::string_view text = LineText(lines, line);
        std::string word = IndentedWord(text);
        bool read = word == "ident" ? look.identInRun : word == "name" ? look.nameInRun : true;
        if (read) continue;
        std::string why = line == look.runEnd
                              ? "a key line must begin with its key, and this line " + Lead(text)
                              : "the search for keys under [cd] ends at line " +
                                    std::to_string(look.runEnd) + ", which " +
                                    Lead(LineText(lines, look.runEnd));
        Warn(file, line, static_cast<uint32_t>(IndentOf(text) + 1),
             word + " is never read: " + why);
    }
}

// ---- the command list ---------------------------------------------------------

// The list ends at the first line that does not begin with a letter; command
// lines below it, up to the next section, are never read.
void CheckListEnd(CheckedFile& file, const Lines& lines) {
    std::string_view stop = LineText(lines, file.stopLine);
    // A line that begins with a letter was read: the list ran to the end of the file.
    if (stop.empty() || IsAnyLetter(stop[0]) || stop[0] == '[') return;
    uint32_t end = NextHead(lines, file.stopLine), first = 0, count = 0;
    for (uint32_t line = file.stopLine; line < end; ++line) {
        if (!FindCommandWord(IndentedWord(LineText(lines, line)).c_str())) continue;
        if (count++ == 0) first = line;
    }
    if (count == 0) return;
    std::string unread = count == 1
                             ? "a command line (line " + std::to_string(first) + ") is never read"
                             : std::to_string(count) + " command lines from line " +
                                   std::to_string(first) + " on are never read";
    Warn(file, file.stopLine, 1,
         "the command list ends at this line, which " + Lead(stop) + ": " + unread);
}

void CheckWord(CheckedFile& file, const Command& command, std::string_view text) {
    size_t letters = 0;
    while (letters < text.size() && IsAnyLetter(text[letters]))
        ++letters;
    if (letters > 255)
        Warn(file, command.line, 256,
             "the command word has " + std::to_string(letters) + " letters and is cut at 255");
    if (command.opcode != OpUnknown) return;
    std::string shown =
        command.word.size() > 32 ? command.word.substr(0, 32) + "..." : command.word;
    Warn(file, command.line, 1, Quoted(shown) + " is not a command word: the line is passed over");
}

void CheckLoop(CheckedFile& file, const Command& command) {
    if (command.opcode != OpLoop || command.numbers[0] != 0) return;
    Warn(file, command.line, 1,
         command.numbers[4] == 0
             ? "this loop never plays: it names no tracks"
             : "this loop never plays: its start track is 0, and a loop needs two tracks");
}

void CheckRanges(CheckedFile& file, const Command& command, std::string_view line) {
    if (command.opcode != OpPlay && command.opcode != OpLoop) return;
    for (int index = 0; index < 8; ++index) {
        const NumberPlace& place = command.places[index];
        if (!place.found) continue;
        int32_t value = command.numbers[index];
        std::string end = index < 4 ? "start " : "end ";
        std::string written = Written(DigitRun(line, place.column), value);
        std::string text;
        if (index % 4 == 2 && (value < 0 || value > 59))
            text = end + "second " + written + " is above 59 (a minute has 60 seconds)";
        else if (index % 4 == 3 && (value < 0 || value > 74))
            text = end + "frame " + written + " is above 74 (a second has 75 frames)";
        else
            continue;
        Warn(file, command.line, place.column, text);
    }
}

// What a command whose numbers ended early does without the rest.
std::string WhatIsLeftOut(const Command& command) {
    int missing = 0;
    while (missing < 8 && command.places[missing].found)
        ++missing;
    const bool play = command.opcode == OpPlay, loop = command.opcode == OpLoop;
    if ((play || loop) && missing == 0)
        return std::string("the start track is missing, so the ") + command.word +
               " takes no numbers and " +
               (play ? "plays from where the drive stands to the end of the disc" : "never plays");
    if ((play && missing == 4) || (command.opcode == OpPlayTrack && missing == 1))
        return std::string(play ? "the end track" : "the last track") +
               " is missing, so it plays to the end of the disc";
    if (loop && missing == 4) return "the end track is missing, so the loop never plays";
    return "the program reads none of what follows";
}

// Digits after what a command reads look like numbers to an author, and are not.
void CheckRest(CheckedFile& file, const Command& command, const CommandWord& entry,
               std::string_view text) {
    size_t rest = command.restColumn - 1, at = rest;
    while (at < text.size() && !IsDigit(text[at]) && text.substr(at, 2) != "--")
        ++at;
    if (at >= text.size() || !IsDigit(text[at])) return;
    std::string message =
        entry.numbers == CommandNumbers::None
            ? command.word + " takes no numbers: the rest of the line is not read"
            : command.word + " reads no more numbers here: the rest of the line is not read";
    auto separator = [&](size_t index) {
        return !IsDigit(text[index]) && !IsAnyLetter(text[index]);
    };
    bool signed_ = at > 0 && (text[at - 1] == '-' || text[at - 1] == '+');
    if (entry.numbers != CommandNumbers::None && signed_)
        message += std::string(" (the '") + text[at - 1] +
                   "' before it is no sign: numbers have none, and it ends them)";
    else if (entry.numbers != CommandNumbers::None && at == rest && rest >= 2 &&
             separator(rest - 1) && separator(rest - 2))
        message += " (two separators in a row end the numbers: " + WhatIsLeftOut(command) + ")";
    Warn(file, command.line, static_cast<uint32_t>(at + 1), message);
}

void CheckCommand(CheckedFile& file, const Command& command, const Lines& lines) {
    std::string_view text = LineText(lines, command.line);
    CheckWord(file, command, text);
    const CommandWord* entry = FindCommandWord(command.word.c_str());
    if (!entry) return;
    CheckLoop(file, command);
    CheckRanges(file, command, text);
    for (int index = 0; index < 8; ++index) {
        const NumberPlace& place = command.places[index];
        if (!place.found) continue;
        std::string_view digits = DigitRun(text, place.column);
        WarnIfSigned(file, command.line, text, place.column, digits,
                     ("the program reads " + std::string(digits)).c_str());
        WarnIfWrapped(file, command.line, place.column, digits,
                      static_cast<uint32_t>(command.numbers[index]));
    }
    CheckRest(file, command, *entry, text);
}

// What holds the player paused when a wait comes, as far as the lines alone
// tell: a pause; a stop or an eject, which reset it to paused; a playpause
// right after a play, which pauses the drive while it plays.
struct Hold {
    const Command* by = nullptr; // null when the player plays, or the lines cannot tell
    std::string why;
};

Hold HoldAfter(const Hold& before, const Command* previous, const Command& command) {
    switch (command.opcode) {
    case OpPause:
        return {&command,
                "the pause at line " + std::to_string(command.line) + " holds the player"};
    case OpStop:
    case OpEject:
        return {&command, "the " + command.word + " at line " + std::to_string(command.line) +
                              " leaves the player paused"};
    case OpPlayPause:
        // Right after a stretch starts, the drive plays (a loop of a track 0 starts none).
        if (previous && (previous->opcode == OpPlay || previous->opcode == OpPlayTrack ||
                         (previous->opcode == OpLoop && previous->numbers[0] != 0 &&
                          previous->numbers[4] != 0)))
            return {&command, "the playpause at line " + std::to_string(command.line) +
                                  " pauses the " + previous->word + " of line " +
                                  std::to_string(previous->line)};
        return {};
    case OpDelay:
    case OpWait:
    case OpUnknown:
        return before;
    default:
        return {};
    }
}

// A wait ends only when a pass finds the drive stopped, and a paused player
// does not look: such a wait holds the script for good.
void CheckWaits(CheckedFile& file) {
    Hold hold;
    const Command* previous = nullptr;
    for (const Command& command : file.commands) {
        if (command.opcode == OpWait && hold.by) {
            const bool last = &command == &file.commands.back();
            Warn(file, command.line, 1,
                 "this wait never ends: " + hold.why +
                     ", and while it is paused the program never asks the drive whether it has "
                     "stopped" +
                     (last ? "" : "; the lines below it never run"));
            return;
        }
        hold = HoldAfter(hold, previous, command);
        if (command.opcode != OpUnknown) previous = &command;
    }
}

// Editors that save UTF-8 may put a byte-order mark first; the program reads
// it as part of the first line, so a section head there is not found.
void CheckByteOrderMark(CheckedFile& file) {
    if (std::string_view(file.bytes).substr(0, 4) != "\xEF\xBB\xBF[") return;
    Warn(file, 1, 1,
         "the file begins with a UTF-8 byte-order mark, so the section head on this line is not "
         "found");
}

void CheckPath(CheckedFile& file) {
    const std::string& argument = file.argument;
    size_t lead = 0;
    while (lead < argument.size() && argument[lead] >= 0x01 && argument[lead] <= 0x20)
        ++lead;
    if (lead > 0) Warn(file, 0, 0, "the path begins with blanks, which the program skips");
    std::string_view text = std::string_view(argument).substr(lead);
    if (!text.empty() && text[0] == '"') {
        if (file.path != text)
            Warn(file, 0, 0,
                 "the path is quoted: the program drops the quotes and opens " + Quoted(file.path));
        else
            Warn(file, 0, 0,
                 "the path begins with a quote that the program keeps: it opens " + Quoted(text));
    }
    if (!file.path.empty() && IsBlank(file.path.back()))
        Warn(file, 0, 0,
             "the path ends in blanks, and the program opens " + Quoted(file.path) + " with them");
}

// A separator byte as a message names it.
std::string ByteName(char byte) {
    if (byte == ' ') return "a blank";
    if (byte == '\t') return "a tab";
    auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code >= 0x7F) {
        char text[16];
        std::snprintf(text, sizeof text, "byte 0x%02X", code);
        return text;
    }
    return std::string("'") + byte + "'";
}

} // namespace

std::string MissingNumberWhy(const CheckedFile& file) {
    const LoadStatus& status = file.status;
    if (status.code != LoadSyntaxError || status.detail < 1 || status.detail > 8) return "";
    const Command& command = file.refusedCommand;
    const NumberPlace& place = command.places[status.detail - 1];
    if (!place.read || place.found || place.column < 2) return "";
    std::string_view text = LineText(SplitLines(file.bytes), command.line);
    const size_t at = place.column - 1; // where the missing number's reading began
    if (at > text.size()) return "";
    const char before = text[at - 1]; // the separator that ended the word or number before
    const std::string name = NumberName(status.opcode, status.detail);
    const std::string missing = "the " + name + (name == "ticks" ? " are" : " is") + " missing";
    const char* word = CommandWordOf(status.opcode);
    if (status.detail == 1 && IsDigit(before))
        return std::string("the ") + before + " right after " + (word ? word : "the word") +
               " is taken as the word's separator, not as a number, so " + missing;
    if (at == text.size() || text.substr(at, 2) == "--") return "";
    const char here = text[at];
    std::string pair =
        before == ' ' && here == ' '
            ? "two blanks in a row"
            : "two separators in a row (" + ByteName(before) + " and " + ByteName(here) + ")";
    return pair + " at columns " + std::to_string(at) + " and " + std::to_string(at + 1) +
           ": the program takes the second as the end of an empty number, so " + missing;
}

void AddFileWarnings(CheckedFile& file) {
    CheckPath(file);
    if (file.readable) CheckByteOrderMark(file);
}

void AddWarnings(CheckedFile& file) {
    Lines lines = SplitLines(file.bytes);
    DiscLook look = LookAtDisc(file, lines);
    CheckIdent(file, lines, look);
    CheckName(file, lines);
    CheckUnreadKeys(file, lines, look);
    CheckListEnd(file, lines);
    for (const Command& command : file.commands)
        CheckCommand(file, command, lines);
    CheckWaits(file);
}

} // namespace linkcheck
