// Disc images: rips laid out as ripping tools write them, what each frame of
// the disc holds, the refusals with their file, line and remedy, and the
// WAVE header walk.
#include "cddrive/rip/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "cddrive/rip/layout.h"
#include "cddrive/rip/sheet.h"
#include "cddrive/rip/text.h"
#include "cddrive/rip/wave.h"
#include "tests/unit/cddrive/rips.h"

namespace cddrive {
namespace {

using rips::Heard;

// How a file's bytes are made from its frames. Bin is bare PCM, Motorola the same with its bytes
// swapped, Wav adds a WAVE header, WavSizeZero has a data chunk that declares 0 bytes, and the two
// Data kinds hold filler of 2048 or 2352 bytes a frame.
enum class Kind { Bin, Motorola, Wav, WavSizeZero, Data2048, Data2352 };

// One file of a rip: tagged frames stored as kind says.
struct RipFile {
    std::string name;
    Kind kind;
    // The mark that tells the files of one rip apart: a frame read back gives this tag and the
    // frame's number in its own file. The Data kinds carry no tag, so the value has no effect
    // there.
    uint32_t tag;
    // The length in frames of the kind's own size. 1000 of them last 13 seconds and 25 frames, at
    // 75 frames a second.
    uint32_t frames;
};

// Gives the bytes to write for one file. Frames are numbered from 0 within the file, so a probe
// can tell a frame taken from the wrong place as well as from the wrong file.
std::string Contents(const RipFile& file) {
    // The filler is not zero: a data track is expected to read as silence, and bytes let through
    // as if they were samples would differ from it. The size_t cast widens the product before it
    // is taken.
    if (file.kind == Kind::Data2048) return std::string(size_t{file.frames} * 2048, 'D');
    if (file.kind == Kind::Data2352) return std::string(size_t{file.frames} * 2352, 'D');
    const std::string pcm = rips::TaggedFrames(file.tag, 0, file.frames);
    if (file.kind == Kind::Motorola) return rips::Swapped(pcm);
    // The third value of the data chunk overrides its declared size while the samples still
    // follow. With 30 frames that makes 30 * 2352 = 70560 bytes after a declared 0, the figure the
    // expected warning names.
    if (file.kind == Kind::WavSizeZero)
        return rips::Riff({{"fmt ", rips::FormatBody()}, {"data", pcm, 0}});
    return file.kind == Kind::Wav ? rips::Wave(pcm) : pcm;
}

// A disc frame and what it must hold.
struct Probe {
    // An address on the disc, counted from 0 with the 150 frames before the first file included.
    // Frame 0 of the first file is therefore disc frame 150.
    uint32_t frame;
    // The file's tag and the frame's number in that file. {0, 0} stands for silence: the lead-in,
    // a PREGAP or POSTGAP, or a data track.
    Heard heard;
};

// A rip and the disc it must become. The sheet and files go in; the rest is compared with the
// opened image.
struct LayoutCase {
    const char* name;
    std::string sheet;
    std::vector<RipFile> files;
    // Where INDEX 01 of each track falls, not its pregap. INDEX 01 00:12:00 in a disc's one file
    // is 12 * 75 = 900 frames in, so the track starts at 150 + 900 = 1050.
    std::vector<uint32_t> starts;
    std::vector<bool> audio;
    // The first frame past the end of the disc: 150 and a single file of 3000 frames give 3150,
    // and 3149 is the last that can be read.
    uint32_t leadout;
    std::vector<Probe> probes;
    // The title the disc must report. The sheet's PERFORMER is expected here when it has no TITLE,
    // a track's own TITLE is not, and a sheet with neither must give an empty string.
    std::string title = "";
    const char* warns = ""; // the one warning the rip gives, in part; none when empty
};

// A sheet's text as UTF-16 with its byte-order mark (ASCII and Latin-1 only).
std::string Utf16(const std::string& latin1, bool bigEndian) {
    // Neither mark holds a zero byte, so building the string from a plain literal keeps both of
    // its bytes.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : latin1) {
        // A Latin-1 character has the same number in UTF-16, so its other byte is zero. F3 becomes
        // F3 00 in little-endian order and 00 F3 in big-endian.
        const char units[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        // The count is given because one of the two bytes is zero, which would end the text if it
        // were appended as a C string.
        out.append(units, 2);
    }
    return out;
}

// The accented letter is the single byte F3, which is not valid UTF-8 before an 'n'. The same text
// serves as the Windows-1252 sheet and as the source of both UTF-16 ones. It has to stand before
// kLayouts, whose initializers read it.
const std::string kCancion = "FILE \"Canci\xF3n.bin\" BINARY\n  TRACK 01 AUDIO\n"
                             "    INDEX 01 00:00:00\n";

// Times are mm:ss:ff at 75 frames a second, and files follow one another from disc frame 150. In
// the second case t1.wav fills 150 to 1149 with its 1000 frames, so t2.wav begins at 1150. Its
// INDEX 01 at 00:02:00 is 150 frames in, which puts track 2 at 1300, and its 1150 frames end the
// disc at 2300. A PREGAP or POSTGAP moves what follows without using up any frame of a file.
// Probes sit on both sides of such borders, where an error of one frame would show.
const LayoutCase kLayouts[] = {
    {"one BIN for the disc, a pregap as INDEX 00 inside",
     "FILE \"disc.bin\" BINARY\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n"
     "  TRACK 03 AUDIO\n    INDEX 01 00:20:00\n",
     {{"disc.bin", Kind::Bin, 1, 3000}},
     {150, 1050, 1650},
     {true, true, true},
     3150,
     {{0, {0, 0}},
      {149, {0, 0}},
      {150, {1, 0}},
      {1049, {1, 899}},
      {1050, {1, 900}},
      {3149, {1, 2999}}}},
    {"a file a track, each pregap at the start of its own file",
     "FILE \"t1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
     {{"t1.wav", Kind::Wav, 1, 1000}, {"t2.wav", Kind::Wav, 2, 1150}},
     {150, 1300},
     {true, true},
     2300,
     {{1149, {1, 999}}, {1150, {2, 0}}, {1300, {2, 150}}, {2299, {2, 1149}}}},
    {"a file a track, each pregap at the end of the previous file",
     "FILE \"t1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:13:25\n"
     "FILE \"t2.wav\" WAVE\n    INDEX 01 00:00:00\n",
     {{"t1.wav", Kind::Wav, 1, 1150}, {"t2.wav", Kind::Wav, 2, 1000}},
     {150, 1300},
     {true, true},
     2300,
     {{1150, {1, 1000}}, {1299, {1, 1149}}, {1300, {2, 0}}}},
    {"PREGAP and POSTGAP as silence in no file",
     "FILE \"t1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
     "    POSTGAP 00:01:00\n",
     {{"t1.bin", Kind::Bin, 1, 1000}, {"t2.bin", Kind::Bin, 2, 1000}},
     {150, 1300},
     {true, true},
     2375,
     {{1149, {1, 999}},
      {1150, {0, 0}},
      {1299, {0, 0}},
      {1300, {2, 0}},
      {2299, {2, 999}},
      {2300, {0, 0}},
      {2374, {0, 0}}}},
    {"a data track of 2048-byte sectors, then audio, read as silence",
     "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
     "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"data.iso", Kind::Data2048, 1, 500}, {"audio.bin", Kind::Bin, 2, 1000}},
     {150, 650},
     {false, true},
     1650,
     {{150, {0, 0}}, {649, {0, 0}}, {650, {2, 0}}}},
    {"MOTOROLA: big-endian samples come out little-endian",
     "FILE \"disc.bin\" MOTOROLA\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"disc.bin", Kind::Motorola, 7, 100}},
     {150},
     {true},
     250,
     {{150, {7, 0}}, {249, {7, 99}}}},
    {"a byte-order mark, CR LF, lower case, bare names and lines a drive does not need",
     "\xEF\xBB\xBFREM GENRE Rock\r\nREM DATE 1999\r\nCATALOG 0000000000000\r\n"
     "PERFORMER \"The Band\"\r\nTITLE \"Songs of the Sea\"\r\nCDTEXTFILE \"disc.cdt\"\r\n"
     "file Disc.bin binary\r\n  track 01 audio\r\n    TITLE \"First\"\r\n"
     "    PERFORMER \"Someone Else\"\r\n    FLAGS DCP 4CH PRE SCMS\r\n    ISRC XXX000000000\r\n"
     "    SONGWRITER \"Them\"\r\n    index 01 00:00:00\r\n    INDEX 02 00:00:50\r\n"
     "  TRACK 02 AUDIO\r\n    REM REPLAYGAIN_TRACK_GAIN -1.00 dB\r\n    INDEX 01 00:01:00\r\n",
     {{"Disc.bin", Kind::Bin, 3, 200}},
     {150, 225},
     {true, true},
     350,
     {{224, {3, 74}}, {225, {3, 75}}},
     "Songs of the Sea"},
    {"names with blanks in quotes, in a folder, with Windows separators",
     "PERFORMER \"Only the Performer\"\n"
     "FILE \"CD 1\\01 - the start.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"CD 1/02 - the end.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"CD 1/01 - the start.wav", Kind::Wav, 1, 10}, {"CD 1/02 - the end.bin", Kind::Bin, 2, 10}},
     {150, 160},
     {true, true},
     170,
     {{159, {1, 9}}, {160, {2, 0}}},
     "Only the Performer"},
    {"type words that do not match the file: BINARY on a WAVE file",
     "FILE \"song.wav\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"song.wav", Kind::Wav, 4, 30}},
     {150},
     {true},
     180,
     {{150, {4, 0}}, {179, {4, 29}}}},
    {"a hidden track before track 1 and data after the audio",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
     "    INDEX 01 00:30:00\n  TRACK 02 MODE1/2352\n    INDEX 01 00:40:00\n",
     {{"disc.bin", Kind::Bin, 5, 4000}},
     {2400, 3150},
     {true, false},
     4150,
     {{150, {5, 0}}, {2400, {5, 2250}}, {3149, {5, 2999}}, {3150, {0, 0}}, {4149, {0, 0}}}},
    {"a game rip: a data track in a BIN of its own, then audio tracks as WAVE files",
     "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
     "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
     "FILE \"t3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
     {{"game.bin", Kind::Data2352, 0, 600},
      {"t2.wav", Kind::Wav, 2, 300},
      {"t3.wav", Kind::Wav, 3, 100}},
     {150, 900, 1050},
     {false, true, true},
     1150,
     {{150, {0, 0}}, {749, {0, 0}}, {750, {2, 0}}, {900, {2, 150}}, {1050, {3, 0}}}},
    {"a WAVE whose data chunk declares 0 bytes: its samples to the file's end",
     "FILE \"t.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"t.wav", Kind::WavSizeZero, 6, 30}},
     {150},
     {true},
     180,
     {{179, {6, 29}}},
     "",
     "the file's 'data' chunk declares 0 bytes, but 70560 bytes follow it"},
    // The sheet's text: UTF-8 when it is valid UTF-8, else Windows-1252 (as
    // Wine's ANSI code page reads it); UTF-16 by its byte-order mark.
    {"a UTF-8 sheet naming a file with an accent",
     "TITLE \"Canci\xC3\xB3n \xE2\x82\xAC\"\nFILE \"Canci\xC3\xB3n.bin\" BINARY\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"Canci\xC3\xB3n.bin", Kind::Bin, 1, 20}},
     {150},
     {true},
     170,
     {{169, {1, 19}}},
     "Canci\xC3\xB3n \xE2\x82\xAC"},
    {"a Windows-1252 sheet naming the same file",
     "TITLE \"Canci\xF3n \x80\"\n" + kCancion,
     {{"Canci\xC3\xB3n.bin", Kind::Bin, 1, 20}},
     {150},
     {true},
     170,
     {{169, {1, 19}}},
     "Canci\xC3\xB3n \xE2\x82\xAC"},
    {"a UTF-16 little-endian sheet",
     Utf16(kCancion, false),
     {{"Canci\xC3\xB3n.bin", Kind::Bin, 1, 20}},
     {150},
     {true},
     170,
     {{169, {1, 19}}}},
    {"a UTF-16 big-endian sheet",
     Utf16(kCancion, true),
     {{"Canci\xC3\xB3n.bin", Kind::Bin, 1, 20}},
     {150},
     {true},
     170,
     {{169, {1, 19}}}},
    {"lines that end in CR alone",
     "FILE \"disc.bin\" BINARY\r  TRACK 01 AUDIO\r    INDEX 01 00:00:00\r"
     "  TRACK 02 AUDIO\r    INDEX 01 00:01:00\r",
     {{"disc.bin", Kind::Bin, 3, 200}},
     {150, 225},
     {true, true},
     350,
     {{225, {3, 75}}},
     "",
     "disc.cue: warning: the sheet's lines end in CR alone"},
    {"lines that end in CR CR LF, as a conversion done twice leaves them",
     "FILE \"disc.bin\" BINARY\r\r\n  TRACK 01 AUDIO\r\r\n  FROB\r\r\n    INDEX 01 00:00:00\r\r\n"
     "  TRACK 02 AUDIO\r\r\n    INDEX 01 00:01:00\r\r\n",
     {{"disc.bin", Kind::Bin, 3, 200}},
     {150, 225},
     {true, true},
     350,
     {{225, {3, 75}}},
     "",
     "disc.cue:3: warning: 'FROB' is not a sheet command"},
    {"a FILE with no TRACK at the end: left out, the last track as long as without it",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"extra.bin\" BINARY\n",
     {{"disc.bin", Kind::Bin, 3, 200}, {"extra.bin", Kind::Bin, 4, 1125}},
     {150},
     {true},
     350,
     {{349, {3, 199}}},
     "",
     "disc.cue:4: warning: FILE \"extra.bin\" has no TRACK after it"},
    {"a track number with leading zeros",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 00002 AUDIO\n    INDEX 01 00:01:00\n",
     {{"disc.bin", Kind::Bin, 3, 200}},
     {150, 225},
     {true, true},
     350,
     {{225, {3, 75}}},
     "",
     "disc.cue:4: warning: TRACK 00002 is read as TRACK 02"},
};

// GoogleTest finds this by the argument's type and calls it to print a parameter. Without it a
// failing case would be shown as raw bytes instead of by its name.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

// Holds no state; it ties the table to the test body so that each row runs and fails as a test of
// its own.
class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Writes the rip to disk, opens it through its sheet, then compares messages, track list and
// sampled frames with the row. The files are written before the image is opened, since opening
// looks them up beside the sheet.
TEST_P(Layouts, GiveTheTracksAndTheFramesOfTheRip) {
    const LayoutCase& c = GetParam();
    rips::Folder folder;
    for (const RipFile& file : c.files)
        folder.Write(file.name, Contents(file));
    std::vector<ImageMessage> messages;
    // Write hands back the path it wrote. The name disc.cue is part of several expected warnings,
    // so changing it here means changing those rows too.
    auto image = OpenImage(folder.Write("disc.cue", c.sheet), messages);
    // The image is dereferenced from here on, so the test has to stop when there is none; the
    // messages then tell why.
    ASSERT_TRUE(image) << rips::Said(messages);
    const std::string said = rips::Said(messages);
    // An empty text means no message at all, not merely none that matters. A row that names a
    // warning must get that one and no second.
    if (*c.warns == '\0')
        EXPECT_EQ(said, "");
    else {
        EXPECT_EQ(messages.size(), 1u) << said;
        EXPECT_NE(said.find(c.warns), std::string::npos) << said;
    }
    const Toc& toc = image->Contents();
    std::vector<uint32_t> starts;
    std::vector<bool> audio;
    for (size_t i = 0; i < toc.tracks.size(); ++i) {
        // Track numbers run from 1 without a gap, so the track at index i carries i + 1.
        EXPECT_EQ(toc.tracks[i].number, i + 1);
        starts.push_back(toc.tracks[i].start);
        audio.push_back(toc.tracks[i].audio);
    }
    // Comparing whole vectors checks the number of tracks as well as their values.
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(audio, c.audio);
    EXPECT_EQ(toc.leadout, c.leadout);
    EXPECT_EQ(toc.title, c.title);
    for (const Probe& probe : c.probes) {
        // Adds the disc frame to any failure below, since the comparison alone shows just the tag
        // and number heard.
        SCOPED_TRACE("frame " + std::to_string(probe.frame));
        EXPECT_EQ(rips::HeardAt(*image, probe.frame), probe.heard);
    }
    // Reading found nothing more to tell, whatever the files (a file of data
    // tracks alone has no reader to ask).
    std::vector<ImageMessage> warnings;
    // These are the warnings kept while frames were read, so they come after the probes and go to
    // a vector of their own, apart from what opening has already reported.
    image->TakeWarnings(warnings);
    EXPECT_EQ(rips::Said(warnings), "");
    // The disc ends at its leadout.
    uint8_t frame[kBytesPerFrame];
    std::string error;
    // The leadout is one past the last frame, so even a read of a single frame there must fail and
    // say why.
    EXPECT_FALSE(image->Read(c.leadout, 1, frame, error));
    EXPECT_NE(error, "");
}

// GoogleTest allows no blanks or punctuation in a test's name, which rules out the rows' own
// names. The index is used instead, case0 being the first row.
INSTANTIATE_TEST_SUITE_P(Rips, Layouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// One read has to cross every kind of border: lead-in to file, file to POSTGAP silence, and
// silence to a file of another type whose samples start after a header.
TEST(Image, ReadsAcrossPiecesAndFilesInOneCall) {
    rips::Folder folder;
    folder.Write("a.bin", rips::TaggedFrames(1, 0, 20));
    folder.Write("b.wav", rips::Wave(rips::TaggedFrames(2, 0, 20)));
    // Names without quotes and lines without indentation are taken as well. The POSTGAP adds 5
    // frames of silence between the two files.
    auto sheet = "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 00:00:05\n"
                 "FILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n";
    std::vector<ImageMessage> messages;
    auto image = OpenImage(folder.Write("x.cue", sheet), messages);
    ASSERT_TRUE(image) << rips::Said(messages);
    // 150 of lead-in, 20 of a.bin, 5 of silence and 20 of b.wav make 195. The read below asks for
    // exactly that many, so a different length ends the test here.
    ASSERT_EQ(image->Contents().leadout, 195u);
    std::vector<uint8_t> all(size_t{195} * kBytesPerFrame);
    std::string error;
    ASSERT_TRUE(image->Read(0, 195, all.data(), error)) << error;
    for (uint32_t f = 0; f < 195; ++f) {
        // a.bin holds disc frames 150 to 169, the gap 170 to 174 and b.wav 175 to 194. Frame 175
        // must thus be frame 0 of tag 2, with nothing of the WAVE header in it.
        Heard expected = f < 150   ? Heard{0, 0}
                         : f < 170 ? Heard{1, f - 150}
                         : f < 175 ? Heard{0, 0}
                                   : Heard{2, f - 175};
        // Stops at the first wrong frame: a shift by one would otherwise fail for nearly every
        // frame after it.
        ASSERT_EQ(rips::Decode(all.data() + size_t{f} * kBytesPerFrame), expected) << f;
    }
}

// A lone file is a disc of one audio track after the lead-in.
TEST(Image, LoneFileIsADiscOfOneTrack) {
    rips::Folder folder;
    // The ending decides how the bytes are read, and the last name checks that its case does not
    // matter.
    for (const char* name : {"song.wav", "song.bin", "SONG.BIN"}) {
        SCOPED_TRACE(name);
        const std::string pcm = rips::TaggedFrames(9, 0, 40);
        // Of the three names this one alone gets a header; the .bin files are bare samples from
        // their first byte.
        const bool wave = std::string(name) == "song.wav";
        std::vector<ImageMessage> messages;
        auto image = OpenImage(folder.Write(name, wave ? rips::Wave(pcm) : pcm), messages);
        ASSERT_TRUE(image) << rips::Said(messages);
        ASSERT_EQ(image->Contents().tracks.size(), 1u);
        EXPECT_EQ(image->Contents().tracks[0].start, 150u);
        EXPECT_TRUE(image->Contents().tracks[0].audio);
        // 150 frames of lead-in and the file's 40.
        EXPECT_EQ(image->Contents().leadout, 190u);
        // Frame 189 is the last before the leadout, the file's frame 39. The parentheses keep the
        // comma inside the braces from splitting the macro's arguments.
        EXPECT_EQ(rips::HeardAt(*image, 189), (Heard{9, 39}));
    }
}

// A size that is not whole frames: the last frame is padded with silence.
TEST(Image, PartialLastFrameIsPaddedWithAWarning) {
    rips::Folder folder;
    const std::string pcm = rips::TaggedFrames(1, 0, 3);
    // Two whole frames and 100 bytes of the third, 4804 bytes in all.
    const std::string cut = pcm.substr(0, 2 * kBytesPerFrame + 100);
    for (bool wave : {false, true}) {
        SCOPED_TRACE(wave ? "WAVE" : "BINARY");
        std::vector<ImageMessage> messages;
        // The file is opened by itself, not as a disc, so frame numbers count from its own start
        // with no 150 to add.
        auto file =
            OpenAudioFile(folder.Write(wave ? "cut.wav" : "cut.bin", wave ? rips::Wave(cut) : cut),
                          wave ? FileType::Wave : FileType::Binary, messages);
        ASSERT_TRUE(file);
        // The count is rounded up: the 100 bytes left over make a third frame.
        EXPECT_EQ(file->Frames(), 3u);
        ASSERT_EQ(messages.size(), 1u);
        // A cut end is worth a warning but does not stop the file from being used.
        EXPECT_FALSE(messages[0].error);
        EXPECT_NE(messages[0].text.find("padded with silence"), std::string::npos)
            << messages[0].text;
        std::vector<uint8_t> last(kBytesPerFrame);
        std::string error;
        ASSERT_TRUE(file->Read(2, 1, last.data(), error)) << error;
        // The bytes that are there must come through unchanged, and the silence must begin right
        // after the last of them.
        EXPECT_TRUE(std::equal(last.begin(), last.begin() + 100, pcm.begin() + 2 * kBytesPerFrame));
        EXPECT_TRUE(std::all_of(last.begin() + 100, last.end(), [](uint8_t b) { return b == 0; }));
        // This asks for frames 2 and 3 of a file that ends after frame 2. The read has to fail as
        // a whole, not give the one frame that exists.
        EXPECT_FALSE(file->Read(2, 2, last.data(), error));
    }
}

// The reader streams: a file of a whole disc's size opens and reads at its end
// without being read through (a sparse file, so the test writes little).
TEST(Image, LargeFileIsStreamed) {
    rips::Folder folder;
    // 449000 frames last 99:46.50. With the 150 of the lead-in the disc still ends below 99:59.74,
    // so the length itself is no ground for refusal.
    const uint32_t frames = 449000;
    const std::string path = folder.Write("big.bin", "");
    // Growing the empty file gives it its full size, about 1 GB, with zeros wherever nothing is
    // written.
    std::filesystem::resize_file(path, uint64_t{frames} * kBytesPerFrame);
    {
        // The mode r+b writes into the file as it stands; wb would cut it back to nothing and lose
        // the size just set.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_TRUE(f);
        // The frame is numbered frames - 1, the place it is written to, as if the whole file had
        // been tagged.
        const std::string last = rips::TaggedFrames(3, frames - 1, 1);
        fseeko(f, off_t{frames - 1} * kBytesPerFrame, SEEK_SET);
        std::fwrite(last.data(), 1, last.size(), f);
        // Closing writes out what stdio still holds in its buffer, so it has to happen before the
        // image is opened and read.
        std::fclose(f);
    }
    std::vector<ImageMessage> messages;
    auto image = OpenImage(path, messages);
    ASSERT_TRUE(image) << rips::Said(messages);
    EXPECT_EQ(image->Contents().leadout, 150 + frames);
    // Disc frame 449149 is the file's frame 448999, the one written above.
    EXPECT_EQ(rips::HeardAt(*image, 150 + frames - 1), (Heard{3, frames - 1}));
    // The middle of the file was never written, so its zeros are heard as silence.
    EXPECT_EQ(rips::HeardAt(*image, 150 + frames / 2), (Heard{0, 0}));
}

// A refusal: the files beside the sheet, and the message it must give.
struct RefusalCase {
    const char* name;
    std::string sheet;
    std::vector<RipFile> files;
    // The sheet's line that the message must name, counted from 1. 0 is for a refusal of the sheet
    // or disc as a whole, whose message has no line number.
    uint32_t line;
    // Parts of the message, each of which must be found: what is wrong and, in many rows, the
    // remedy.
    std::vector<std::string> says;
};

const std::string kTrack1 = "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
// 1000 frames are 13 * 75 + 25, a length of 0:13.25. The last frame is 999, so an INDEX at
// 00:13:25 is the first that lies past the end.
const RipFile kA = {"a.bin", Kind::Bin, 1, 1000};

// Each row breaks one rule. The disc that is too long adds a PREGAP of 99:50:00, 449250 frames, to
// 150 of lead-in and 1000 of file: 450400, past the 450000 addresses up to 99:59.74. TRACK 100 is
// also out of order but must be refused for the limit of 99. The cut UTF-16 sheet has its length
// given as 7, since its zero bytes would end a plain literal: a mark of 2 bytes, two characters of
// 2, and half of a third at byte 6.
const RefusalCase kRefusals[] = {
    // The refusals name every choice the reader takes.
    {"a FILE without its type word",
     "FILE \"a.bin\"\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {kA},
     1,
     {"FILE \"name.bin\" BINARY (or MOTOROLA, WAVE, FLAC)"}},
    {"a track mode the reader does not take",
     "FILE \"a.bin\" BINARY\nTRACK 01 MODE3/2352\nINDEX 01 00:00:00\n",
     {kA},
     2,
     {"the mode MODE3/2352, which is not read; AUDIO, MODE1/2352, MODE1/2048, MODE2/2352, "
      "MODE2/2336, MODE2/2048, MODE2/2324, CDI/2352, CDI/2336 are"}},
    {"a missing file",
     "FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {},
     1,
     {"\"gone.bin\"", "cannot open the file", "check its name"}},
    {"a WAVE of another format",
     "REM from another tool\nFILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {{"a.wav", Kind::Bin, 1, 10}},
     2,
     {"\"a.wav\"", "48000 Hz 16-bit 2 channel(s)", "needs 44.1 kHz 16-bit stereo PCM",
      "a.wav' -r 44100 -b 16 -c 2", "a.wav' -ar 44100 -ac 2"}},
    {"a track without INDEX 01",
     kTrack1 + "  TRACK 02 AUDIO\n    INDEX 00 00:05:00\n",
     {kA},
     4,
     {"TRACK 02 has no INDEX 01", "add INDEX 01"}},
    {"track numbers out of order",
     kTrack1 + "  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n",
     {kA},
     4,
     {"TRACK 03 where TRACK 02 comes next"}},
    {"track times out of order",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:05:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n",
     {kA},
     5,
     {"TRACK 02 begins at INDEX 01 00:04:00 in \"a.bin\"", "in disc order"}},
    {"INDEX 01 before INDEX 00",
     kTrack1 + "  TRACK 02 AUDIO\n    INDEX 00 00:06:00\n    INDEX 01 00:05:00\n",
     {kA},
     6,
     {"INDEX 01 comes before its INDEX 00"}},
    {"more than 99 tracks", kTrack1 + "TRACK 100 AUDIO\n", {kA}, 4, {"at most 99 tracks"}},
    {"a disc longer than 99:59.74",
     kTrack1 + "  TRACK 02 AUDIO\n    PREGAP 99:50:00\n    INDEX 01 00:05:00\n",
     {kA},
     0,
     {"past the last address a CD has (99:59.74)", "split the rip"}},
    {"an index past its file's end",
     kTrack1 + "  TRACK 02 AUDIO\n    INDEX 01 00:13:25\n",
     {kA},
     5,
     {"INDEX 01 00:13:25 in \"a.bin\" lies past the file's end (it is 0:13.25 long)"}},
    {"a time that is no time",
     kTrack1 + "  TRACK 02 AUDIO\n    INDEX 01 00:60:00\n",
     {kA},
     5,
     {"mm:ss:ff (seconds under 60"}},
    {"a TRACK before any FILE",
     "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {},
     1,
     {"before any FILE line"}},
    {"a mode not read",
     "FILE a.bin BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n",
     {kA},
     2,
     {"the mode CDG"}},
    {"a type word not read",
     "FILE a.aiff AIFF\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {},
     1,
     {"the type word AIFF", "sox"}},
    {"no track at all", "REM nothing\nFILE a.bin BINARY\n", {kA}, 0, {"no TRACK line"}},
    {"a UTF-16 sheet cut inside a character",
     std::string("\xFF\xFE"
                 "F\0I\0L",
                 7),
     {},
     0,
     {"the sheet is UTF-16 (little-endian, by its byte-order mark) but holds no character at "
      "byte 6",
      "save it again as UTF-8"}},
    {"a FILE that is the sheet itself",
     "FILE \"my disc.cue\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {},
     1,
     {"the FILE line names the sheet itself"}},
    {"a sheet in another code page than Windows-1252, its name not found",
     "FILE \"\xC8\xDC\xEB\xE1\xF3\xF3\xE1.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {},
     1,
     {"cannot open the file", "the sheet is not UTF-8, so its names were read in Windows-1252",
      "save it as UTF-8"}},
    {"a file mixing frame sizes",
     "FILE d.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
     "INDEX 01 00:10:00\n",
     {{"d.bin", Kind::Bin, 1, 2000}},
     1,
     {"different frame sizes"}},
};

// Names the row in a failure, as for the layout cases.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// Without state of its own; it gives the refusals a suite apart from the layouts.
class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NameTheFileAndLineAndSayWhatToDo) {
    const RefusalCase& c = GetParam();
    rips::Folder folder;
    for (const RipFile& file : c.files) {
        // The name a.wav picks out the one row that needs a WAVE file of the wrong rate. Its bytes
        // are made here with a 48000 Hz format, and the kind given in the row is not used.
        const bool other = file.name == std::string("a.wav");
        folder.Write(file.name,
                     other ? rips::Riff({{"fmt ", rips::FormatBody(48000)}, {"data", "...."}})
                           : Contents(file));
    }
    // The row whose FILE line names the sheet itself relies on this exact name. The blank in it
    // also goes through the messages.
    const std::string sheet = folder.Write("my disc.cue", c.sheet);
    std::vector<ImageMessage> messages;
    EXPECT_FALSE(OpenImage(sheet, messages));
    const std::string said = rips::Said(messages);
    const std::string where = sheet + (c.line ? ":" + std::to_string(c.line) : "") + ": error: ";
    // Looked for anywhere in the messages, because a warning may stand before the error.
    EXPECT_NE(said.find(where), std::string::npos) << "wanted " << where << "\nsaid " << said;
    for (const std::string& text : c.says)
        EXPECT_NE(said.find(text), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Rips, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Image, LoneFileRefusals) {
    rips::Folder folder;
    // Each file is opened by itself with no sheet. The last one is two frames' worth of bytes, a
    // fine size for bare samples, but its .wav ending demands a header.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"mono.wav", rips::Riff({{"fmt ", rips::FormatBody(44100, 16, 1)}, {"data", "ab"}}),
         "44100 Hz 16-bit 1 channel(s); a CD needs 44.1 kHz 16-bit stereo PCM: sox '"},
        {"empty.bin", "", "holds no audio"},
        {"notes.txt", "hello", "a CUE sheet (.cue) or a lone .wav, .flac or .bin"},
        {"raw.wav", std::string(4704, '\1'), "not a RIFF WAVE file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ImageMessage> messages;
        const std::string path = folder.Write(c.name, c.bytes);
        EXPECT_FALSE(OpenImage(path, messages));
        const std::string said = rips::Said(messages);
        // Searching backwards from position 0 can match at the very start alone, so this checks
        // that the message begins with the path. No line number follows it, as there is no sheet.
        EXPECT_EQ(said.rfind(path + ": error: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// Bytes in memory for the WAVE header walk.
class Bytes : public ByteSource {
  public:
    explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    // Gives the whole range or nothing: out is left untouched when any part of the range lies past
    // the end.
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override {
        // The offset is tested first so that the subtraction cannot wrap below zero. Comparing
        // with what is left also avoids offset + count, which could overflow. With 44 bytes, a
        // read of 8 at 40 fails because 4 are left.
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

  private:
    // A copy of its own, so the source does not depend on the string it was made from.
    std::string bytes_;
};

TEST(WaveHeader, WalksChunksToTheData) {
    using rips::Chunk;
    // The default body is 16 bytes: 44100 Hz, 16 bits, two channels, PCM.
    const std::string fmt = rips::FormatBody();
    // The offsets add up from the chunks: 12 bytes of RIFF header, 8 of chunk header, 16 of fmt
    // body and 8 of data header give 44. LIST with 3 bytes takes 8 + 3 and one of padding, fact
    // takes 8 + 4, so those two move the data on by 24. The extensible body has 40 bytes instead
    // of 16, which gives 68.
    const struct {
        const char* name;
        std::string bytes;
        uint64_t offset;
        // The bytes that can really be read, not those declared: 1000 declared with 4 present
        // gives 4.
        uint64_t size;
        // Set when the data chunk declares more than the file has. The size 0xFFFFFFFF means
        // unknown, so it takes the rest of the file without this mark.
        bool cutShort;
        // Set when 0 bytes are declared and samples follow all the same. A chunk that declares 0
        // at the end of the file is simply empty and leaves it false, the default for the rows
        // that do not give it.
        bool sizeZero = false;
    } cases[] = {
        {"fmt then data", rips::Riff({{"fmt ", fmt}, {"data", "abcd"}}), 44, 4, false},
        {"unknown chunks skipped, odd sizes padded",
         rips::Riff({{"LIST", "xyz"}, {"fmt ", fmt}, {"fact", "1234"}, {"data", "abcdefgh"}}),
         44 + 12 + 12, 8, false},
        {"extensible format with a PCM sub-format",
         rips::Riff({{"fmt ", rips::FormatBody(44100, 16, 2, 0xFFFE)}, {"data", "abcd"}}), 68, 4,
         false},
        {"a longer fmt chunk", rips::Riff({{"fmt ", fmt + std::string(2, '\0')}, {"data", "ab"}}),
         46, 2, false},
        {"data declared past the end: what is there",
         rips::Riff({{"fmt ", fmt}, {"data", "abcd", 1000}}), 44, 4, true},
        {"data of unknown size, as streaming writers put it",
         rips::Riff({{"fmt ", fmt}, {"data", "abcdef", 0xFFFFFFFF}}), 44, 6, false},
        {"data of no bytes", rips::Riff({{"fmt ", fmt}, {"data", ""}}), 44, 0, false},
        {"data declared 0 bytes with samples after it: to the file's end, as ffmpeg reads it",
         rips::Riff({{"fmt ", fmt}, {"data", "abcdefgh", 0}}), 44, 8, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(c.bytes);
        // Declared inside the loop, so a flag set by one case cannot carry over into the next.
        WaveLayout layout;
        std::string problem;
        // The fields below mean nothing if the header was refused, so the test ends here with the
        // reason.
        ASSERT_TRUE(ReadWaveHeader(bytes, "x.wav", layout, problem)) << problem;
        EXPECT_EQ(layout.dataOffset, c.offset);
        EXPECT_EQ(layout.dataBytes, c.size);
        EXPECT_EQ(layout.cutShort, c.cutShort);
        EXPECT_EQ(layout.sizeZero, c.sizeZero);
    }
}

TEST(WaveHeader, RefusesWhatIsNotCdAudio) {
    using rips::Chunk;
    const std::string fmt = rips::FormatBody();
    std::string manyChunks;
    // The condition is <=, which makes one chunk more than the limit, 4097 for a limit of 4096.
    // Each is a bare 8-byte header of size 0, its length given because its zero bytes would end a
    // plain literal.
    for (uint32_t i = 0; i <= kMaxWaveChunks; ++i)
        manyChunks += std::string("junk\0\0\0\0", 8);
    // Each header is wrong in one way, and the text must name that way. The LIST chunk is reported
    // at byte 36 because the RIFF header takes 12 bytes and the fmt chunk 8 + 16. A fmt chunk
    // after the data is refused too: the format has to be known when the data is reached.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"48 kHz", rips::Riff({{"fmt ", rips::FormatBody(48000)}, {"data", "ab"}}),
         "48000 Hz 16-bit 2 channel(s); a CD needs 44.1 kHz 16-bit stereo PCM"},
        {"24-bit", rips::Riff({{"fmt ", rips::FormatBody(44100, 24)}, {"data", "ab"}}),
         "44100 Hz 24-bit"},
        {"float", rips::Riff({{"fmt ", rips::FormatBody(44100, 32, 2, 3)}, {"data", "ab"}}),
         "in format 3, not PCM"},
        {"extensible float",
         [] {
             // The tag 0xFFFE says that the real format stands in the sub-format further on. Rate,
             // bits and channels stay those of a CD, so the sub-format alone can cause the
             // refusal.
             std::string body = rips::FormatBody(44100, 16, 2, 0xFFFE);
             // The sub-format starts after the 16 basic bytes, 2 for the extension's size, 2 for
             // the valid bits and 4 for the channel mask: 24. Its first byte is the low byte of
             // the format code, and 3 is floating point.
             body[24] = 3;
             return rips::Riff({{"fmt ", body}, {"data", "ab"}});
         }(),
         "in format 3, not PCM"},
        {"not RIFF", std::string("RIFX\0\0\0\0WAVE", 12), "not a RIFF WAVE file"},
        {"short", "RIFF", "not a RIFF WAVE file"},
        {"no fmt before data", rips::Riff({{"data", "ab"}, {"fmt ", fmt}}),
         "before any 'fmt ' chunk"},
        {"no data", rips::Riff({{"fmt ", fmt}}), "without a 'data' chunk"},
        {"a chunk past the end", rips::Riff({{"fmt ", fmt}, {"LIST", "ab", 100}}),
         "a chunk 'LIST' at byte 36 of 100 bytes, past the file's end"},
        {"a fmt chunk too short", rips::Riff({{"fmt ", fmt.substr(0, 14)}, {"data", "ab"}}),
         "too short"},
        {"a fmt chunk cut short", rips::Riff({{"fmt ", fmt.substr(0, 4), 16}}), "cut short"},
        {"endless chunks", rips::Riff({}) + manyChunks, "more than 4096 chunks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(c.bytes);
        WaveLayout layout;
        std::string problem;
        EXPECT_FALSE(ReadWaveHeader(bytes, "x.wav", layout, problem));
        // A refusal for another reason would also return false, so the text is what shows that the
        // intended check was reached.
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}

// What a sheet's bytes are read as, and the UTF-8 they give.
TEST(SheetText, IsUtf8WhenValidElseWindows1252OrUtf16ByItsMark) {
    // Bytes that are not valid UTF-8 are read one by one as Windows-1252: E9 80 9C FF gives four
    // characters, and 80 becomes the euro sign, E2 82 AC. The surrogate pair D83C DFB5 joins into
    // U+1F3B5, four bytes in UTF-8. The UTF-16 strings are given with their length, as one holds a
    // zero byte. The "A" is a literal of its own because it would otherwise be read as another
    // digit of the escape before it.
    const struct {
        const char* what;
        std::string bytes;
        // Checked apart from the text, since a missing file's message depends on it: the advice to
        // save as UTF-8 is given when names were read as Windows-1252.
        TextEncoding encoding;
        std::string text;
    } cases[] = {
        {"ASCII", "FILE a.bin", TextEncoding::Utf8, "FILE a.bin"},
        {"UTF-8, its mark left out", "\xEF\xBB\xBF\xCE\x98\xE6\xB5\xB7", TextEncoding::Utf8,
         "\xCE\x98\xE6\xB5\xB7"},
        {"a four-byte character", "\xF0\x9F\x8E\xB5", TextEncoding::Utf8, "\xF0\x9F\x8E\xB5"},
        {"Windows-1252 letters and signs", "\xE9\x80\x9C\xFF", TextEncoding::Ansi,
         "\xC3\xA9\xE2\x82\xAC\xC5\x93\xC3\xBF"},
        {"its unassigned bytes as C1 controls", "\x81\x8D", TextEncoding::Ansi, "\xC2\x81\xC2\x8D"},
        {"an overlong form is no UTF-8", "\xC0\xAF", TextEncoding::Ansi, "\xC3\x80\xC2\xAF"},
        {"a surrogate in UTF-8 form is no UTF-8", "\xED\xA0\x80", TextEncoding::Ansi,
         "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"a UTF-8 mark before bytes that are not UTF-8", "\xEF\xBB\xBF\xF3", TextEncoding::Ansi,
         "\xC3\xB3"},
        {"UTF-16 with a surrogate pair", std::string("\xFF\xFE\x3C\xD8\xB5\xDF", 6),
         TextEncoding::Utf16Le, "\xF0\x9F\x8E\xB5"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\x03\x98\x00\x41", 6), TextEncoding::Utf16Be,
         "\xCE\x98"
         "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text, problem;
        TextEncoding encoding = TextEncoding::Utf8;
        ASSERT_TRUE(DecodeSheetText(c.bytes, text, encoding, problem)) << problem;
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(text, c.text);
    }
    std::string text, problem;
    TextEncoding encoding;
    // DC00 is the second half of a surrogate pair with no first half before it. It stands right
    // after the 2-byte mark, hence byte 2, and UTF-16 has no fallback to another encoding.
    EXPECT_FALSE(DecodeSheetText(std::string("\xFF\xFE\x00\xDC", 4), text, encoding, problem));
    EXPECT_NE(problem.find("at byte 2"), std::string::npos) << problem;
}

// What reaches a terminal: text as it is, every byte that could act on the
// terminal or is no text as \xNN.
TEST(SheetText, PrintableEscapesWhatIsNotShownAsItIs) {
    // Being valid UTF-8 is not enough to be shown: NEL and the line separator are well formed, yet
    // are escaped byte by byte, E2 80 A8 giving three escapes. A tab and a line end are escaped
    // too, so the result stays on one line. The digits are two capital hex digits for each byte.
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text and letters of any script",
         "Canci\xC3\xB3n \xCE\x98 \xE6\xB5\xB7 \xF0\x9F\x8E\xB5",
         "Canci\xC3\xB3n \xCE\x98 \xE6\xB5\xB7 \xF0\x9F\x8E\xB5"},
        {"an escape sequence and a bell", "\x1B]0;x\x07", "\\x1B]0;x\\x07"},
        {"a tab, a line end, DEL", "a\tb\nc\x7F", "a\\x09b\\x0Ac\\x7F"},
        {"a C1 control (NEL)", "a\xC2\x85", "a\\xC2\\x85"},
        {"the line separator", "a\xE2\x80\xA8", "a\\xE2\\x80\\xA8"},
        {"bytes that are no UTF-8", "\xF3n\xC0\xAF", "\\xF3n\\xC0\\xAF"},
        {"a character cut at the end", "ab\xE6\xB5", "ab\\xE6\\xB5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Printable(c.text), c.shown);
    }
}

// Read past with a warning: what is not a command; refused: nothing readable.
TEST(Sheet, UnknownCommandsAreWarnedAndReadPast) {
    // ReadSheet is given the text itself, so a.bin need not exist for this test.
    Sheet sheet;
    std::vector<ImageMessage> messages;
    ASSERT_TRUE(ReadSheet("FILE a.bin BINARY\nTRACK 01 AUDIO\nFROBNICATE 3\nINDEX 01 00:00:00\n",
                          "s.cue", sheet, messages));
    // One message and a true result together show that the bad line neither stopped the reading
    // nor upset the INDEX line after it.
    ASSERT_EQ(messages.size(), 1u);
    // The whole text is compared, so this also fixes how a message is put together: sheet, line,
    // severity, then the words.
    EXPECT_EQ(ToText(messages[0]),
              "s.cue:3: warning: 'FROBNICATE' is not a sheet command; the line is read past");
}

// Lengths that no CD holds are refused before they are laid out, however far
// past the end an index lies (a fuzz finding: such an index once hung the layout).
TEST(Sheet, FilesLongerThanACdAreRefused) {
    Sheet sheet;
    std::vector<ImageMessage> messages;
    // Reading must accept an index of 200:20:00, since the limit of a CD is applied later, when
    // the disc is laid out.
    ASSERT_TRUE(ReadSheet("FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                          "INDEX 01 200:20:00\n",
                          "s.cue", sheet, messages));
    DiscLayout layout;
    // The braces hold the length in frames of the sheet's one FILE: 200 minutes and 21 seconds are
    // 12021 seconds, times 75 makes 901575. The index lies a second before that end, so the length
    // is what gets refused, and at the FILE's line.
    EXPECT_FALSE(LayOutDisc(sheet, {(200 * 60 + 21) * 75}, "s.cue", layout, messages));
    // The same vector went through ReadSheet, so a count of one also shows that reading gave no
    // warning.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(ToText(messages[0]), "s.cue:1: error: \"a.bin\" is 200:21.00 long and would run past "
                                   "the last address a CD has (99:59.74); split the rip");
}

// A FILE name that differs from the file on disk only in case (a rip made on
// Windows) is taken with a warning naming both; two such files, or none, and
// the name is refused as missing. The sheet's CATALOG is the disc's.
TEST(Sheet, FileNamesThatDifferOnlyInCase) {
    struct Case {
        const char* what;
        std::vector<std::string> onDisk;
        // Whether an image comes back. Two names that differ from the sheet's in case alone are
        // refused because nothing decides between them.
        bool opens;
    } cases[] = {
        {"exact", {"01 - low a.wav"}, true},
        {"case only", {"01 - Low A.wav"}, true},
        {"two candidates", {"01 - Low A.wav", "01 - LOW A.wav"}, false},
        {"another name", {"01 - Low B.wav"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case: the exact name written by the first would otherwise lie beside
        // the sheet in the later ones and be taken.
        rips::Folder folder;
        for (const std::string& name : c.onDisk)
            folder.Write(name, rips::Wave(rips::TaggedFrames(3, 0, 10)));
        const std::string sheet = folder.Write(
            "d.cue", "CATALOG 0724384960650\nFILE \"01 - low a.wav\" WAVE\nTRACK 01 AUDIO\n"
                     "INDEX 01 00:00:00\n");
        std::vector<ImageMessage> messages;
        auto image = OpenImage(sheet, messages);
        ASSERT_EQ(image != nullptr, c.opens) << rips::Said(messages);
        // True for the one case that opens under another spelling; the exact name must open
        // without a word.
        const bool warned = c.opens && c.onDisk[0] != "01 - low a.wav";
        // The condition groups as (warned || !c.opens) ? 1u : 0u. The exact name gives 0 messages,
        // a difference in case one warning, and the two refused cases one error each.
        ASSERT_EQ(messages.size(), warned || !c.opens ? 1u : 0u) << rips::Said(messages);
        if (warned) {
            EXPECT_FALSE(messages[0].error);
            EXPECT_EQ(messages[0].line, 2u);
            EXPECT_NE(messages[0].text.find("\"01 - low a.wav\""), std::string::npos);
            EXPECT_NE(messages[0].text.find("\"01 - Low A.wav\", which differs from it only in "
                                            "case, is taken"),
                      std::string::npos)
                << messages[0].text;
        }
        // The refused cases have no image, and reaching this point with none is right for them.
        if (image) {
            // The file's 10 frames lie at 150 to 159, so this is its last one, read from the file
            // taken in place of the name given.
            EXPECT_EQ(rips::HeardAt(*image, 159), (Heard{3, 9}));
            EXPECT_EQ(image->Contents().catalog, "0724384960650");
        }
    }
}

} // namespace
} // namespace cddrive
