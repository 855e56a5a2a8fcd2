// The sheet reader against libcue, the reference reader on the host: over the
// sheets of the rip fixtures and a generated corpus of the layouts ripping
// tools write, both must find the same tracks, modes, files, INDEX 00 and
// INDEX 01 frames, gaps and disc title. The figures go to the test's output.
#include "cddrive/rip/sheet.h"

#include <gtest/gtest.h>

#include <libcue.h>

#include <cstdio>
#include <random>

namespace cddrive {
namespace {

// What both readers give for one track, in libcue's terms: -1 where a value
// is not given.
struct TrackView {
    std::string file;
    bool audio = true;
    long start = 0;
    long index0 = -1;
    long pregap = -1;
    long postgap = -1;
    bool operator==(const TrackView&) const = default;
};

struct SheetView {
    std::string title;
    std::vector<TrackView> tracks;
    bool operator==(const SheetView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SheetView& view) {
    out << "title=\"" << view.title << "\"";
    for (const TrackView& t : view.tracks)
        out << "\n  file=" << t.file << " audio=" << t.audio << " start=" << t.start
            << " index0=" << t.index0 << " pregap=" << t.pregap << " postgap=" << t.postgap;
    return out;
}

bool ViewOfLibcue(const std::string& text, SheetView& view) {
    Cd* cd = cue_parse_string(text.c_str());
    if (!cd) return false;
    const char* title = cdtext_get(PTI_TITLE, cd_get_cdtext(cd));
    view.title = title ? title : "";
    for (int i = 1; i <= cd_get_ntrack(cd); ++i) {
        const Track* track = cd_get_track(cd, i);
        TrackView t;
        t.file = track_get_filename(track) ? track_get_filename(track) : "";
        t.audio = track_get_mode(track) == MODE_AUDIO;
        t.start = track_get_start(track);
        t.index0 = track_get_index(track, 0);
        t.pregap = track_get_zero_pre(track);
        t.postgap = track_get_zero_post(track);
        view.tracks.push_back(t);
    }
    cd_delete(cd);
    return true;
}

// libcue gives a pregap as PREGAP's silence or, without it, as the frames from
// INDEX 00 to INDEX 01 when both lie in one file.
SheetView ViewOfOurs(const Sheet& sheet) {
    SheetView view;
    view.title = sheet.title;
    for (const SheetTrack& track : sheet.tracks) {
        TrackView t;
        t.file = sheet.files[track.index1.file].name;
        t.audio = track.audio;
        t.start = static_cast<long>(track.index1.frame);
        if (track.index0.set) t.index0 = static_cast<long>(track.index0.frame);
        if (track.pregap)
            t.pregap = track.pregap;
        else if (track.index0.set && track.index0.file == track.index1.file)
            t.pregap = static_cast<long>(track.index1.frame - track.index0.frame);
        if (track.postgap) t.postgap = track.postgap;
        view.tracks.push_back(t);
    }
    return view;
}

// Sheets as ripping tools write them, drawn from a fixed seed: one file for
// the disc or one a track, pregaps inside the files, at the start of a track's
// own file, at the end of the previous one, or as PREGAP; data tracks first
// or last; the lines a drive does not need; CR LF or LF.
class SheetMaker {
  public:
    explicit SheetMaker(uint32_t seed) : random_(seed) {}

    std::string Make() {
        const int layout = Pick(4);
        const bool crlf = Pick(2);
        const uint32_t tracks = 1 + Pick(Pick(4) == 0 ? 99 : 20);
        text_.clear();
        eol_ = crlf ? "\r\n" : "\n";
        Header();
        uint32_t at = 0; // frame in the current file
        for (uint32_t n = 1; n <= tracks; ++n) {
            const bool data =
                (n == 1 && tracks > 1 && Pick(6) == 0) || (n == tracks && n > 1 && Pick(6) == 0);
            const char* mode = data ? (Pick(2) ? "MODE1/2352" : "MODE2/2352") : "AUDIO";
            const uint32_t gap = n == 1 ? 0 : Pick(3) * 75 + Pick(75);
            const std::string name = FileName(n, layout);
            if (layout == 0) {
                if (n == 1) Line("FILE " + name + " BINARY");
                Line("  TRACK " + Two(n) + " " + mode);
                Extras();
                if (gap) Line("    INDEX 00 " + SheetTime(at)), at += gap;
                Line("    INDEX 01 " + SheetTime(at));
            } else if (layout == 1) { // pregap at the start of its own file
                Line("FILE " + name + " WAVE");
                Line("  TRACK " + Two(n) + " " + mode);
                Extras();
                if (gap) Line("    INDEX 00 00:00:00");
                Line("    INDEX 01 " + SheetTime(gap));
            } else if (layout == 2) { // pregap at the end of the previous file
                if (n == 1) Line("FILE " + name + " WAVE");
                Line("  TRACK " + Two(n) + " " + mode);
                Extras();
                if (gap && n > 1) Line("    INDEX 00 " + SheetTime(at));
                if (n > 1) Line("FILE " + name + " WAVE");
                Line("    INDEX 01 00:00:00");
            } else { // gaps as silence in no file
                Line("FILE " + name + " BINARY");
                Line("  TRACK " + Two(n) + " " + mode);
                Extras();
                if (gap) Line("    PREGAP " + SheetTime(gap));
                Line("    INDEX 01 00:00:00");
                if (Pick(8) == 0) Line("    POSTGAP " + SheetTime(1 + Pick(150)));
            }
            at += 75 * (4 + Pick(300)) + Pick(75);
            if (layout == 2) at = 75 * (4 + Pick(300)) + Pick(75);
        }
        return text_;
    }

  private:
    uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    void Line(const std::string& line) { text_ += line + eol_; }
    static std::string Two(uint32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

    void Header() {
        if (Pick(2)) Line("REM GENRE \"Folk\"");
        if (Pick(2)) Line("REM DATE 19" + std::to_string(50 + Pick(50)));
        if (Pick(3) == 0) Line("CATALOG 0123456789012");
        if (Pick(2)) Line("PERFORMER \"Someone\"");
        if (Pick(2)) Line("TITLE \"Disc " + std::to_string(Pick(1000)) + " of the sea\"");
    }

    void Extras() {
        if (Pick(3) == 0) Line("    TITLE \"Song " + std::to_string(Pick(100)) + "\"");
        if (Pick(4) == 0) Line("    FLAGS DCP");
        if (Pick(4) == 0) Line("    ISRC ABCDE1234567");
    }

    std::string FileName(uint32_t n, int layout) {
        const std::string base = layout == 0 ? "disc" : "track" + Two(n);
        const std::string ext = layout == 0 || layout == 3 ? ".bin" : ".wav";
        return Pick(2) ? "\"" + base + " with blanks" + ext + "\"" : base + ext;
    }

    std::mt19937 random_;
    std::string text_;
    std::string eol_;
};

// The sheets of the rip fixtures (image_test.cpp) that libcue can read: it
// takes neither a byte-order mark nor lower-case words.
const char* const kFixtureSheets[] = {
    "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n"
    "  TRACK 03 AUDIO\n    INDEX 01 00:20:00\n",
    "FILE \"t1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
    "FILE \"t1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 00 00:13:25\nFILE \"t2.wav\" WAVE\n    INDEX 01 00:00:00\n",
    "FILE \"t1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
    "    POSTGAP 00:01:00\n",
    "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
    "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
    "REM GENRE Rock\r\nPERFORMER \"The Band\"\r\nTITLE \"Songs of the Sea\"\r\n"
    "FILE Disc.bin BINARY\r\n  TRACK 01 AUDIO\r\n    TITLE \"First\"\r\n    FLAGS DCP 4CH PRE\r\n"
    "    ISRC XXX000000000\r\n    INDEX 01 00:00:00\r\n    INDEX 02 00:00:50\r\n"
    "  TRACK 02 AUDIO\r\n    INDEX 01 00:01:00\r\n",
    "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
    "    INDEX 01 00:30:00\n  TRACK 02 MODE1/2352\n    INDEX 01 00:40:00\n",
};

struct Tally {
    size_t sheets = 0;
    size_t tracks = 0;
    size_t same = 0;
};

void Compare(const std::string& text, Tally& tally) {
    Sheet sheet;
    std::vector<ImageMessage> messages;
    ASSERT_TRUE(ReadSheet(text, "corpus.cue", sheet, messages))
        << text << "\n"
        << (messages.empty() ? "" : ToText(messages[0]));
    SheetView reference;
    ASSERT_TRUE(ViewOfLibcue(text, reference)) << text;
    const SheetView ours = ViewOfOurs(sheet);
    ++tally.sheets;
    tally.tracks += ours.tracks.size();
    EXPECT_EQ(ours, reference) << text;
    tally.same += ours == reference;
}

TEST(Libcue, ReadsTheFixturesAlike) {
    Tally tally;
    for (const char* text : kFixtureSheets)
        Compare(text, tally);
    std::printf("libcue comparison, fixtures: %zu sheets, %zu tracks, %zu sheets alike\n",
                tally.sheets, tally.tracks, tally.same);
}

TEST(Libcue, ReadsAGeneratedCorpusAlike) {
    SheetMaker maker(20261222);
    Tally tally;
    for (int i = 0; i < 2000 && !HasFailure(); ++i)
        Compare(maker.Make(), tally);
    std::printf("libcue comparison, generated corpus: %zu sheets, %zu tracks, %zu sheets alike\n",
                tally.sheets, tally.tracks, tally.same);
}

} // namespace
} // namespace cddrive
