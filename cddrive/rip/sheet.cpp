// The text of CUE sheets, read line by line into the record of their files,
// tracks and indexes.
#include "cddrive/rip/sheet.h"

#include <algorithm>
#include <cctype>

#include "cddrive/rip/text.h"

namespace cddrive {
namespace {

// Digits of a number on a sheet: enough for any time a disc can hold, few
// enough that no time overflows.
constexpr size_t kMaxDigits = 4;

// Sheet words are compared in upper case, so "File" and "FILE" are the same command. The cast to
// unsigned char is needed because toupper is undefined for the negative values that bytes above
// 127 can have as char.
std::string Upper(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The words of one line: blanks part them; a word in double quotes keeps its
// blanks (a quote left open runs to the line's end).
std::vector<std::string> Words(std::string_view line) {
    // FILE "a b.bin" WAVE gives three words: FILE, a b.bin, WAVE. The quotes are dropped, and ""
    // gives an empty word, so callers cannot take a word's presence to mean it has text. A quote
    // counts only where a word starts; inside a bare word it is an ordinary character.
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
        } else if (line[at] == '"') {
            size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) close = line.size();
            words.emplace_back(line.substr(at + 1, close - at - 1));
            // With an open quote this is one past the line's end, which the loop's test still
            // takes as finished.
            at = close + 1;
        } else {
            size_t end = line.find_first_of(" \t", at);
            if (end == std::string_view::npos) end = line.size();
            words.emplace_back(line.substr(at, end - at));
            at = end;
        }
    }
    return words;
}

// Leading zeros beyond these are read past (TRACK 00002), up to a bound.
constexpr size_t kMaxWordDigits = 16;

// A number of at most kMaxDigits decimal digits after any leading zeros, and
// nothing else.
bool Number(std::string_view word, uint32_t& value) {
    if (word.size() > kMaxWordDigits) return false;
    while (word.size() > 1 && word[0] == '0')
        word.remove_prefix(1);
    if (word.empty() || word.size() > kMaxDigits) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

// mm:ss:ff with seconds under 60 and frames under 75, as frames.
bool Time(const std::string& word, uint32_t& frames) {
    size_t first = word.find(':');
    // When the first colon is missing, second becomes npos as well, so one test covers both.
    size_t second = first == std::string::npos ? first : word.find(':', first + 1);
    if (second == std::string::npos) return false;
    uint32_t m, s, f;
    // A third colon lands in the last part, where Number refuses it. Minutes go beyond a disc's
    // length, up to 9999, which gives 44,999,999 frames and still fits 32 bits; whether the time
    // fits its file is tested in CheckInFiles.
    std::string_view all(word);
    if (!Number(all.substr(0, first), m) || !Number(all.substr(first + 1, second - first - 1), s) ||
        !Number(all.substr(second + 1), f) || s >= 60 || f >= 75)
        return false;
    // For 03:25:10 this is (3 * 60 + 25) * 75 + 10 = 15385.
    frames = (m * 60 + s) * 75 + f;
    return true;
}

// ReadTrack copies both values into the track; audio later decides whether the disc reads the file
// or gives silence for it.
struct Mode {
    const char* word;
    bool audio;
    uint32_t sectorBytes;
};

// The track modes a sheet may give, with the bytes a frame of each takes.
constexpr Mode kModes[] = {
    {"AUDIO", true, 2352},       {"MODE1/2352", false, 2352}, {"MODE1/2048", false, 2048},
    {"MODE2/2352", false, 2352}, {"MODE2/2336", false, 2336}, {"MODE2/2048", false, 2048},
    {"MODE2/2324", false, 2324}, {"CDI/2352", false, 2352},   {"CDI/2336", false, 2336},
};

struct FileTypeWord {
    const char* word;
    FileType type;
};

// The words must stand in upper case here, as in the other tables, because they are compared with
// the result of Upper.
constexpr FileTypeWord kFileTypes[] = {
    {"BINARY", FileType::Binary},
    {"MOTOROLA", FileType::Motorola},
    {"WAVE", FileType::Wave},
    {"FLAC", FileType::Flac},
};

// The words of a table, "A, B, C" from the `from`th on: the refusals list
// every choice the reader takes.
template <typename Entry, size_t N> std::string WordsOf(const Entry (&table)[N], size_t from = 0) {
    std::string words;
    for (size_t i = from; i < N; ++i)
        words += (words.empty() ? "" : ", ") + std::string(table[i].word);
    return words;
}

// Lines a drive does not need; read past without a word.
constexpr const char* kIgnored[] = {
    "REM",      "CATALOG",  "ISRC",    "FLAGS",   "SONGWRITER", "CDTEXTFILE",
    "COMPOSER", "ARRANGER", "MESSAGE", "DISC_ID", "GENRE",      "UPC_EAN",
};

// The reading of one sheet: where it is and what it has found so far.
struct Reader {
    const std::string& name;
    Sheet& sheet;
    std::vector<ImageMessage>& messages;
    uint32_t line = 0;
    bool refused = false;
    uint32_t warnings = 0; // told so far
    uint32_t untold = 0;   // warnings past the cap, counted only
    // For each FILE line, the TRACK lines read before it.
    std::vector<size_t> tracksBeforeFile = {};

    void Say(bool error, const std::string& text) {
        refused = refused || error;
        if (!error && warnings == kMaxSheetWarnings) {
            ++untold;
            return;
        }
        warnings += error ? 0 : 1;
        messages.push_back(Message(error, name, text, line));
    }
    void Refuse(const std::string& text) { Say(true, text); }
    SheetTrack* Track() { return sheet.tracks.empty() ? nullptr : &sheet.tracks.back(); }
};

void ReadFile(Reader& reader, const std::vector<std::string>& words) {
    if (words.size() < 3) {
        reader.Refuse("FILE needs a name and a type word: FILE \"name.bin\" BINARY (or " +
                      WordsOf(kFileTypes, 1) + ")");
        return;
    }
    if (reader.sheet.files.size() == kMaxSheetFiles) {
        reader.Refuse("more than " + std::to_string(kMaxSheetFiles) +
                      " FILE lines; a disc has at most 99 tracks");
        return;
    }
    SheetFile file;
    file.line = reader.line;
    // A bare name with blanks, as some tools write it: the words between.
    for (size_t i = 1; i + 1 < words.size(); ++i)
        file.name += (i > 1 ? " " : "") + words[i];
    const std::string type = Upper(words.back());
    const auto* known = std::find_if(std::begin(kFileTypes), std::end(kFileTypes),
                                     [&](const FileTypeWord& t) { return type == t.word; });
    if (known == std::end(kFileTypes)) {
        reader.Refuse("the type word " + words.back() +
                      " is not read; convert the file to 44.1 kHz 16-bit stereo WAVE (sox "
                      "FILE -r 44100 -b 16 -c 2 out.wav) and write FILE \"out.wav\" WAVE");
        return;
    }
    if (file.name.empty()) {
        reader.Refuse("FILE names no file; write FILE \"name.bin\" BINARY");
        return;
    }
    file.type = known->type;
    reader.sheet.files.push_back(file);
    reader.tracksBeforeFile.push_back(reader.sheet.tracks.size());
}

void ReadTrack(Reader& reader, const std::vector<std::string>& words) {
    uint32_t number = 0;
    if (words.size() < 3 || !Number(words[1], number)) {
        reader.Refuse("TRACK needs a number and a mode: TRACK 01 AUDIO");
        return;
    }
    if (reader.sheet.files.empty()) {
        reader.Refuse("TRACK " + words[1] + " comes before any FILE line; name its file first");
        return;
    }
    if (number < 1 || number > 99 || reader.sheet.tracks.size() == 99) {
        reader.Refuse("TRACK " + words[1] + ": a disc has at most 99 tracks, numbered 1 to 99");
        return;
    }
    const uint32_t expected = reader.Track() ? reader.Track()->number + 1 : 1;
    if (number != expected) {
        reader.Refuse("TRACK " + words[1] + " where TRACK " + TwoDigits(expected) +
                      " comes next; number the tracks 01, 02, 03... in disc order");
        return;
    }
    if (words[1].size() > 2)
        reader.Say(false, "TRACK " + words[1] + " is read as TRACK " + TwoDigits(number) +
                              "; a track number has two digits");
    const std::string mode = Upper(words[2]);
    const auto* known = std::find_if(std::begin(kModes), std::end(kModes),
                                     [&](const Mode& m) { return mode == m.word; });
    if (known == std::end(kModes)) {
        reader.Refuse("TRACK " + words[1] + " has the mode " + words[2] + ", which is not read; " +
                      WordsOf(kModes) + " are");
        return;
    }
    SheetTrack track;
    track.number = number;
    track.line = reader.line;
    track.audio = known->audio;
    track.sectorBytes = known->sectorBytes;
    reader.sheet.tracks.push_back(track);
}

// Fills in one of the current track's two positions, as a time within a file; turning that into a
// place on the disc waits for LayOutDisc, which knows the files' lengths.
void ReadIndex(Reader& reader, const std::vector<std::string>& words) {
    uint32_t number = 0;
    uint32_t frames = 0;
    if (words.size() < 3 || !Number(words[1], number) || !Time(words[2], frames)) {
        reader.Refuse("INDEX needs a number and a time mm:ss:ff (seconds under 60, frames "
                      "under 75): INDEX 01 00:00:00");
        return;
    }
    SheetTrack* track = reader.Track();
    if (!track) {
        reader.Refuse("INDEX comes before any TRACK line; put it under its TRACK");
        return;
    }
    // INDEX 02 and up are dropped only after their form and place were checked, so a malformed one
    // still refuses the sheet.
    if (number > 1) return; // index points inside a track: a drive does not need them
    SheetIndex& index = number == 0 ? track->index0 : track->index1;
    // The first one stands and the second refuses the sheet, rather than one silently replacing
    // the other.
    if (index.set) {
        reader.Refuse("TRACK " + TwoDigits(track->number) + " has a second INDEX " +
                      TwoDigits(number) + "; keep one");
        return;
    }
    index.set = true;
    // The file is the latest FILE line at this INDEX, not at the TRACK line, so a track can have
    // INDEX 00 at the end of one file and INDEX 01 at the start of the next. The subtraction
    // cannot wrap, since a track exists only after a file was accepted.
    index.file = reader.sheet.files.size() - 1;
    index.frame = frames;
    index.line = reader.line;
}

// A gap is silence that no file holds, unlike the stretch from INDEX 00 to INDEX 01, which is in
// the file. 00:02:00 is 150 frames. A second line of the same kind under one track replaces the
// first.
void ReadGap(Reader& reader, const std::vector<std::string>& words, bool pre) {
    const char* word = pre ? "PREGAP" : "POSTGAP";
    uint32_t frames = 0;
    if (words.size() < 2 || !Time(words[1], frames)) {
        reader.Refuse(std::string(word) + " needs a time mm:ss:ff: " + word + " 00:02:00");
        return;
    }
    SheetTrack* track = reader.Track();
    if (!track) {
        reader.Refuse(std::string(word) + " comes before any TRACK line; put it under its TRACK");
        return;
    }
    (pre ? track->pregap : track->postgap) = frames;
}

// The rest of a TITLE or PERFORMER line.
std::string Text(const std::vector<std::string>& words) {
    // Word 0 is the command and is left out. A quoted title is one word and keeps its blanks; an
    // unquoted one is joined with single blanks.
    std::string text;
    for (size_t i = 1; i < words.size(); ++i)
        text += (i > 1 ? " " : "") + words[i];
    return text;
}

// Each line is handled on its own; what links it to earlier lines is the last file and last track
// in the sheet. The words are matched in upper case but passed on as written, so names and titles
// keep their case.
void ReadLine(Reader& reader, std::string_view line) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) return;
    const std::string command = Upper(words[0]);
    if (command == "FILE") return ReadFile(reader, words);
    if (command == "TRACK") return ReadTrack(reader, words);
    if (command == "INDEX") return ReadIndex(reader, words);
    if (command == "PREGAP") return ReadGap(reader, words, true);
    if (command == "POSTGAP") return ReadGap(reader, words, false);
    // Titles of tracks are not the disc's.
    if (command == "TITLE" && !reader.Track()) reader.sheet.title = Text(words);
    if (command == "PERFORMER" && !reader.Track()) reader.sheet.performer = Text(words);
    if (command == "CATALOG" && words.size() > 1) reader.sheet.catalog = words[1];
    // TITLE and PERFORMER under a track end here without a warning, as they are not in kIgnored.
    // CATALOG is, so it passes quietly after its number is kept.
    if (command == "TITLE" || command == "PERFORMER") return;
    for (const char* ignored : kIgnored)
        if (command == ignored) return;
    reader.Say(false, "'" + words[0] + "' is not a sheet command; the line is read past");
}

// Runs once all lines are read, since an INDEX 01 may come anywhere before the next TRACK.
// LayOutDisc relies on it: it uses each track's index1 without asking whether it is set.
void CheckTracks(Reader& reader) {
    if (reader.sheet.tracks.empty()) {
        reader.line = 0;
        reader.Refuse("the sheet has no TRACK line; it needs at least TRACK 01 AUDIO and its "
                      "INDEX 01");
    }
    for (const SheetTrack& track : reader.sheet.tracks) {
        if (track.index1.set) continue;
        // Points the message back at the track's own line, as reading has by now reached the end
        // of the sheet.
        reader.line = track.line;
        reader.Refuse("TRACK " + TwoDigits(track.number) +
                      " has no INDEX 01; add INDEX 01 mm:ss:ff where the track begins in its file");
    }
}

bool NamesIndex(const Sheet& sheet, size_t file) {
    for (const SheetTrack& track : sheet.tracks)
        if ((track.index0.set && track.index0.file == file) ||
            (track.index1.set && track.index1.file == file))
            return true;
    return false;
}

// FILE lines at the sheet's end with no TRACK and no INDEX after them add
// nothing to the disc: they are left out, so that they neither lengthen the
// last track nor have to be there (other sheet readers ignore them too).
void DropTrailingFiles(Reader& reader) {
    Sheet& sheet = reader.sheet;
    while (!sheet.files.empty() && reader.tracksBeforeFile.back() == sheet.tracks.size() &&
           !NamesIndex(sheet, sheet.files.size() - 1)) {
        reader.line = sheet.files.back().line;
        reader.Say(false, "FILE \"" + sheet.files.back().name +
                              "\" has no TRACK after it; it adds nothing to the disc and is "
                              "left out (remove the line, or add its TRACK and INDEX 01)");
        sheet.files.pop_back();
        reader.tracksBeforeFile.pop_back();
    }
}

// The next line of text from at, and where the one after it starts: lines end
// in LF, CR LF (a CR doubled by a careless conversion too), or CR alone as old
// Mac OS tools wrote them.
std::string_view NextLine(std::string_view text, size_t at, size_t& next, bool& crAlone) {
    const size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
        next = text.size();
        return text.substr(at);
    }
    size_t after = end;
    while (after < text.size() && text[after] == '\r')
        ++after;
    const bool lf = after < text.size() && text[after] == '\n';
    crAlone = crAlone || !lf;
    next = lf ? after + 1 : end + 1;
    return text.substr(at, end - at);
}

} // namespace

// Pads but does not cut: 7 gives "07" and 123 gives "123".
std::string TwoDigits(uint32_t n) {
    return std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// The reverse of Time: 15385 / 4500 is 3, 15385 / 75 % 60 is 25 and 15385 % 75 is 10, giving
// 03:25:10. A minute is 4500 frames. Minutes over 99 are written in full, as messages about
// overlong files need.
std::string SheetTime(uint64_t frames) {
    return TwoDigits(static_cast<uint32_t>(frames / 4500)) + ":" +
           TwoDigits(static_cast<uint32_t>(frames / 75 % 60)) + ":" +
           TwoDigits(static_cast<uint32_t>(frames % 75));
}

bool ReadSheet(std::string_view bytes, const std::string& sheetName, Sheet& sheet,
               std::vector<ImageMessage>& messages) {
    sheet = Sheet();
    Reader reader{sheetName, sheet, messages};
    std::string text;
    std::string problem;
    if (!DecodeSheetText(bytes, text, sheet.encoding, problem)) {
        reader.Refuse(problem);
        return false;
    }
    bool crAlone = false;
    for (size_t at = 0, next = 0; at < text.size(); at = next) {
        ++reader.line;
        const std::string_view line = NextLine(text, at, next, crAlone);
        if (line.find('\0') != std::string_view::npos) {
            reader.Refuse("the line holds a NUL byte, which no text has: the file is no CUE "
                          "sheet, or it is damaged; name the sheet (.cue) of the rip");
            return false;
        }
        ReadLine(reader, line);
    }
    DropTrailingFiles(reader);
    CheckTracks(reader);
    if (crAlone) {
        reader.line = 0;
        reader.Say(false, "the sheet's lines end in CR alone, as old Mac OS tools wrote them; "
                          "they are read as lines");
    }
    if (reader.untold > 0)
        messages.push_back(Message(false, sheetName,
                                   std::to_string(reader.untold) +
                                       " more lines like those were read past as well"));
    return !reader.refused;
}

} // namespace cddrive
