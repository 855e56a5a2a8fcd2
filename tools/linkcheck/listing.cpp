// Readable forms: disc lengths, positions, commands, and why a file is refused.
#include <cstdio>

#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {

namespace {

// Text beyond 159 characters is cut off, so long or unbounded parts are joined as std::string
// outside this call. The values go through C varargs: they must match the pattern's types, and a
// std::string cannot be passed.
std::string Format(const char* pattern, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// A number as written in the file: a value from 2^31 on, which the program
// keeps as a negative 32-bit number, with that number too.
std::string Number(int32_t value, const char* pattern = "%u") {
    // For example, -1 gives "4294967295 (kept as -1)".
    std::string text = Format(pattern, static_cast<uint32_t>(value));
    return value < 0 ? text + Format(" (kept as %d)", value) : text;
}

// "track 1 0:00.00"; the numbers as written, in range or not.
std::string Position(const int32_t* address) {
    // address points at four numbers in a row: track, minute, second, frame. 1, 2, 3, 4 reads
    // "track 1 2:03.04".
    return "track " + Number(address[0]) + " " + Number(address[1]) + ":" +
           Number(address[2], "%02u") + "." + Number(address[3], "%02u");
}

// A start of track 0 plays from where the drive stands.
std::string StartText(const int32_t* numbers) {
    return numbers[0] == 0 ? "current position" : Position(numbers);
}

// An end of track 0 plays to the last frame of the disc; below 0, with no end.
std::string EndText(const int32_t* numbers) {
    if (numbers[4] == 0) return "end of disc";
    if (numbers[4] < 0) return "no end (end track " + Number(numbers[4]) + ")";
    // The record's second half, from index 4, is laid out like the first, so the same function
    // reads it.
    return Position(numbers + 4);
}

std::string Padded(const std::string& word) {
    // Short words are filled up to five letters so that what follows lines up; longer ones are not
    // cut. The space added last keeps even those apart from the next text.
    std::string text = word;
    if (text.size() < 5) text.resize(5, ' ');
    return text + " ";
}

std::string SegmentText(const Command& command) {
    return Padded(command.word) + StartText(command.numbers) + " -> " + EndText(command.numbers);
}

std::string LoopText(const Command& command) {
    // Both tracks are tested before SegmentText is used, because it words a track 0 as a play
    // would take it ("current position", "end of disc"). With only one of them 0, that wording
    // stays and the note after it corrects it.
    if (command.numbers[0] == 0 && command.numbers[4] == 0)
        return Padded(command.word) + "(no tracks: plays nothing)";
    std::string text = SegmentText(command);
    if (command.numbers[0] == 0 || command.numbers[4] == 0) text += " (a track 0: plays nothing)";
    return text;
}

std::string TracksText(const Command& command) {
    // The end track sits at index 4 here too, though this command names only tracks: 2 and 5 read
    // "track 2 -> end of track 5".
    std::string first =
        command.numbers[0] == 0 ? "current position" : "track " + Number(command.numbers[0]);
    std::string last = command.numbers[4] == 0 ? "end of last track"
                                               : "end of track " + Number(command.numbers[4]);
    return Padded(command.word) + first + " -> " + last;
}

// A delay of D ticks ends on the first whole second of the clock after
// floor(D / 60) more seconds have passed.
std::string DelayText(const Command& command) {
    // Taken as unsigned, so a count kept as a negative number shows as the large one written in
    // the file.
    uint32_t ticks = static_cast<uint32_t>(command.numbers[0]);
    uint32_t seconds = ticks / 60;
    if (seconds == 0) return Format("delay %u ticks (at most 1 s)", ticks);
    // 150 ticks give 150 / 60 = 2, so "over 2 s, at most 3 s". Counts below 60 were handled above,
    // where "over 0 s" would say nothing.
    return Format("delay %u ticks (over %u s, at most %u s)", ticks, seconds, seconds + 1);
}

std::string MissingNumber(int32_t opcode, int32_t detail) {
    // Detail 5 has to be caught before NumberName, which gives no name for it: it stands for a
    // rule between the two tracks, not for one missing number.
    if (detail == 5) return "a start track needs an end track other than 0";
    std::string name = NumberName(opcode, detail);
    return name.empty() ? Format("number %d missing or wrong", detail) : name + " missing";
}

} // namespace

std::string NumberName(int32_t opcode, int32_t detail) {
    if (opcode == OpDelay && detail == 1) return "ticks";
    if (opcode == OpPlayTrack && detail == 1) return "first track";
    if (opcode != OpPlay && opcode != OpLoop) return "";
    static const char* const kNames[] = {"start track", "start minute", "start second",
                                         "start frame", "end track",    "end minute",
                                         "end second",  "end frame"};
    // detail counts from 1 and the names from 0, so detail 3 is "start second". The range test
    // comes first and keeps the index inside the table.
    return detail >= 1 && detail <= 8 && detail != 5 ? kNames[detail - 1] : "";
}

std::string OneFrameRule(uint32_t ident, uint32_t reported) {
    const std::string write = "; for this disc write ident=" + std::to_string(reported);
    // With 1000 reported, an ident of 1001 matches here and 999 matches below; 1000 itself or 1002
    // gives "".
    if (ident == reported + 1)
        return ": the ident is one frame more than the drive reports, and the drive leaves a "
               "disc's last frame out of its length (a rip of N frames is ident N - 1)" +
               write;
    // Without the test for 0, an ident of 4294967295 would wrap to 0 when one is added and pass
    // for one frame less than a report of 0.
    if (reported != 0 && ident + 1 == reported)
        return ": the ident is one frame less than the drive reports, whose report already "
               "leaves the disc's last frame out (a rip of N frames is ident N - 1, not N - 2)" +
               write;
    return "";
}

const char kLoopPauseNote[] =
    "(the loop's pass: the player found the drive not playing, so it pauses it and plays the "
    "stretch again, as it does on every replay; a drive that is not playing has nothing to "
    "pause and refuses with 262, MCIERR_HARDWARE, and the player, which reads no reply but "
    "the mode's, plays the stretch all the same)";
const char kPauseNote[] =
    "(a pause of a drive that is not playing: it has nothing to pause and refuses with 262, "
    "MCIERR_HARDWARE; the player reads no reply and counts itself paused all the same)";

std::string LengthText(uint32_t frames) {
    // 75 frames make a second and 4500 a minute: 755 frames are 0 minutes, 10 seconds and 5
    // frames, "0:10.05". Minutes are not carried into hours.
    return Format("%u:%02u.%02u", frames / 4500, frames / 75 % 60, frames % 75);
}

std::string CommandText(const Command& command) {
    // The opcode decides how the eight numbers are read: index 0 is a track for play but a tick
    // count for delay. An opcode not listed shows its word alone.
    switch (command.opcode) {
    case OpPlay:
        return SegmentText(command);
    case OpPlayTrack:
        return TracksText(command);
    case OpLoop:
        return LoopText(command);
    case OpDelay:
        return DelayText(command);
    case OpUnknown:
        return Padded(command.word) + "(not a command: passed over)";
    default:
        return command.word;
    }
}

std::string RefusalText(const LoadStatus& status, const std::string& why) {
    if (status.code == LoadNoCommands) return "no [commands] section (code 6)";
    if (status.code == LoadSyntaxError) {
        const char* word = CommandWordOf(status.opcode);
        // why is used for a syntax error only; the other codes ignore it. It is joined outside
        // Format, so its length is not limited by the buffer there.
        std::string what = why.empty() ? MissingNumber(status.opcode, status.detail) : why;
        return std::string(word ? word : "command") + ": " + what +
               Format(" (code 8, opcode %d, detail %d)", status.opcode, status.detail);
    }
    if (status.code == LoadTooLarge)
        return Format("larger than %u MiB, which no link file is: refused unread (code 7)",
                      kMaxLinkFileBytes >> 20);
    if (status.code == LoadWrongDisc)
        return "the disc in the drive is not the file's disc (code 9)";
    return Format("refused (code %d)", status.code);
}

std::string TimeText(uint64_t ms) {
    // The casts make the values fit %llu where uint64_t is another type. 12345 gives "12.345s";
    // the zeros in the pattern keep 9005 from reading as "9.5s".
    return Format("%llu.%03llus", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
}

std::string AgainText(uint64_t copies, uint64_t block, uint64_t untilMs) {
    // copies leaves out the first showing. One copy of a block of 3 up to 9500 ms reads "(the same
    // 3 requests again once, to 9.500s)"; a block of 1 goes without its count.
    std::string text = "  (the same ";
    if (block > 1) text += std::to_string(block) + " requests ";
    text += copies == 1 ? "again once" : "again " + std::to_string(copies) + " times";
    return text + ", to " + TimeText(untilMs) + ")";
}

} // namespace linkcheck
