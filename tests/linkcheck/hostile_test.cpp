// linkcheck on hostile inputs, each made in the test: outputs named after
// inputs, FIFOs, folders and devices where files belong, damaged or
// non-text rips. Each case gives its exit status and the words of its
// message; in every case no input changes (a digest of every file before and
// after) and no half-written output is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "cddrive/settings.h"
#include "tests/linkcheck/harness.h"
#include "tools/discgen/disc.h"

namespace linkchecktest {
namespace {

namespace fs = std::filesystem;

// Ident 0 fits any disc, so one link file serves every image made here. It plays one second of
// track 1, which the 2 s track made in SetUp can hold.
constexpr char kLink[] = "[cd]\nident=0\n[commands]\nplay 1 0 0 0 1 0 1 0\nwait\n";

// A WAVE file of CD audio, its block align given, of frames frames of silence.
std::string Wave(uint32_t frames, uint16_t blockAlign = 4) {
    // WAVE headers store the low byte first: 44100 is AC44 in hex and comes out as 44 AC 00 00.
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i) & 0xFF);
        return out;
    };
    // A CD frame is 1/75 s: 44100 / 75 = 588 samples of 4 bytes each, 2352 bytes in all.
    const uint32_t data = frames * 2352;
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data head make the 36, so one frame gives 2388. A block align other than 4
    // contradicts the rest of the header, which stays that of CD audio.
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) +
           le(44100 * 4, 4) + le(blockAlign, 2) + le(16, 2) + "data" + le(data, 4) +
           std::string(data, '\0');
}

std::string Sheet(const std::string& fileLine) {
    return fileLine + "\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
}

// Every regular file of the folder and its sub-folders with a digest of its bytes.
std::map<std::string, size_t> Digests() {
    std::map<std::string, size_t> digests;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        // Opening a FIFO that has no writer would block the test itself, so anything but a regular
        // file is passed by.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The hash need only agree within one run of the program, and both digests of a case are
        // taken in the same run.
        digests[entry.path().string()] = std::hash<std::string>()(bytes);
    }
    return digests;
}

// Whether text is all printable: UTF-8 without control bytes but the line ends.
bool Printable(const std::string& text) {
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\n') continue;
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte < 0x80) continue;
        // The lead byte tells how many bytes follow. The 9 marks a byte that cannot lead: 80 to BF
        // are continuation bytes, and C0 and C1 could only begin overlong forms.
        size_t more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC2 ? 1 : 9;
        // A character cut off by the end of the text fails here, before the loop below would index
        // past it.
        if (more == 9 || at + more >= text.size()) return false;
        for (size_t i = 1; i <= more; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        // This lands on the character's last byte; the loop's own step then goes on to the next
        // character.
        at += more;
    }
    return true;
}

struct Hostile : Folder {
    void SetUp() override {
        // This has to come first: it makes the folder and enters it, and the names written below
        // are relative to it.
        Folder::SetUp();
        discgen::DiscDesign design;
        design.tracks = {150};
        design.format = discgen::Format::Wave;
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(discgen::WriteDisc(design, "disc", written, error)) << error;
        design.lone = true;
        ASSERT_TRUE(discgen::WriteDisc(design, "lone", written, error)) << error;
        Write("x.link", kLink);
    }
};

struct Case {
    const char* name;
    std::function<void()> make; // the hostile input, beside disc.cue, lone.wav and x.link
    std::vector<std::string> args;
    int status;
    std::string said;   // words of the message (standard error, or output when empty)
    std::string absent; // a file that must not be there afterwards
};

void Fifo(const char* name) {
    // ASSERT needs a void function, and a failure returns from this helper alone, not from the
    // test that called it.
    ASSERT_EQ(mkfifo(name, 0600), 0);
}

TEST_F(Hostile, EachInputIsRefusedWithItsCauseAndNothingIsLostOrLeftHalfWritten) {
    // Built once, outside the table, as 100000 lines of 10 bytes. The last row expects 99990 of
    // them to be summed up in one message, which leaves 10 to be told otherwise.
    const std::string junk = [] {
        std::string lines = Sheet("FILE \"disc.wav\" WAVE");
        for (int i = 0; i < 100000; ++i)
            lines += "junk line\n";
        return lines;
    }();
    const std::vector<std::string> play = {"-q", "--play"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = play;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Some rows sit right at a bound. The last CD address, 99:59:74, is frame 449999, so a leadout
    // of 450000 passes and 450001 does not; 450000 - 150 - 1 gives ident 449849. The disc text
    // 4:00,3:12 is 18000 + 14400 = 32400 frames. The FILE name with a NUL is built with its
    // length, 22, since the string would otherwise end at the NUL.
    const Case cases[] = {
        // Outputs that are inputs: refused before anything is opened for writing.
        {"render over a lone image", nullptr,
         with({"--image", "lone.wav", "--render", "lone.wav", "x.link"}), 2,
         "lone.wav is a file the run reads", ""},
        {"render over a sheet's file", nullptr,
         with({"--image", "disc.cue", "--render", "disc.wav", "x.link"}), 2,
         "disc.wav is a file the run reads", ""},
        {"render over the sheet", nullptr,
         with({"--image", "disc.cue", "--render", "disc.cue", "x.link"}), 2,
         "disc.cue is a file the run reads", ""},
        {"timeline over the sheet", nullptr,
         with({"--image", "disc.cue", "--timeline", "disc.cue", "x.link"}), 2, "the run reads", ""},
        {"timeline over the link file", nullptr,
         with({"--image", "disc.cue", "--timeline", "x.link", "x.link"}), 2,
         "x.link is a file the run reads", ""},
        {"render over the link file", nullptr,
         with({"--image", "disc.cue", "--render", "x.link", "x.link"}), 2,
         "x.link is a file the run reads", ""},
        {"render over a hard link to the audio",
         [] { fs::create_hard_link("disc.wav", "alias.wav"); },
         with({"--image", "disc.cue", "--render", "alias.wav", "x.link"}), 2,
         "alias.wav is the same file as disc.wav", ""},
        {"render over another spelling of the audio", [] { fs::create_directory("sub"); },
         with({"--image", "disc.cue", "--render", "sub/../disc.wav", "x.link"}), 2,
         "is the same file as disc.wav", ""},
        {"render and timeline one file", nullptr,
         with({"--image", "disc.cue", "--render", "out.wav", "--timeline", "out.wav", "x.link"}), 2,
         "name one file", "out.wav"},
        // Outputs that cannot be written: nothing half written stays.
        {"render into a missing folder", nullptr,
         with({"--image", "disc.cue", "--render", "gone/out.wav", "x.link"}), 2,
         "gone/out.wav: cannot be written", ""},
        {"render to a full device", nullptr,
         with({"--image", "disc.cue", "--render", "/dev/full", "x.link"}), 2, "cannot be written",
         ""},
        {"render to a folder", [] { fs::create_directory("out.wav"); },
         with({"--image", "disc.cue", "--render", "out.wav", "x.link"}), 2, "out.wav: is a folder",
         ""},
        // Files that are no regular files: refused by name, never waited on.
        {"FIFO as the sheet",
         [] { Fifo("f.cue"); },
         {"--ident", "--image", "f.cue"},
         2,
         "f.cue: error: it is a named pipe (FIFO), not a file",
         ""},
        {"FIFO as a BINARY file",
         [] {
             // The sheet is a plain file and only the file it names is a pipe, so the message has
             // to give the sheet's line as well as the name.
             Fifo("f.bin");
             Write("s.cue", Sheet("FILE \"f.bin\" BINARY"));
         },
         {"--ident", "--image", "s.cue"},
         2,
         "s.cue:1: error: \"f.bin\" (f.bin): it is a named pipe (FIFO)",
         ""},
        {"FIFO as a FLAC file",
         [] {
             Fifo("f.flac");
             Write("s.cue", Sheet("FILE \"f.flac\" WAVE"));
         },
         {"--ident", "--image", "s.cue"},
         2,
         "it is a named pipe (FIFO)",
         ""},
        {"FIFO as a lone WAVE",
         [] { Fifo("f.wav"); },
         {"--ident", "--image", "f.wav"},
         2,
         "f.wav: error: it is a named pipe (FIFO)",
         ""},
        {"FIFO as the link file",
         [] { Fifo("f.link"); },
         {"f.link"},
         2,
         "a device, a pipe or a console",
         ""},
        {"folder as a FILE",
         [] {
             fs::create_directory("d.wav");
             Write("s.cue", Sheet("FILE \"d.wav\" WAVE"));
         },
         {"--ident", "--image", "s.cue"},
         2,
         "\"d.wav\" (d.wav): it is a folder, not a file",
         ""},
        {"folder as the sheet",
         [] { fs::create_directory("d.cue"); },
         {"--ident", "--image", "d.cue"},
         2,
         "d.cue: error: it is a folder, not a file",
         ""},
        // Rips that mislead: the message names the real cause.
        {"one-frame image",
         [] { Write("one.wav", Wave(1)); },
         {"--ident", "--image", "one.wav"},
         2,
         "is 1 frame long; a drive reports a last track one frame short",
         ""},
        {"block align 3",
         [] { Write("ba.wav", Wave(10, 3)); },
         {"--ident", "--image", "ba.wav"},
         2,
         "a block align of 3 bytes where that format has 4",
         ""},
        {"WAVE content under a FLAC type word",
         [] { Write("s.cue", Sheet("FILE \"disc.wav\" FLAC")); },
         {"--ident", "--image", "s.cue"},
         0,
         "ident=149",
         ""},
        {"NUL in a FILE name",
         [] { Write("s.cue", Sheet(std::string("FILE \"disc.wav\0x\" WAVE", 22))); },
         {"--ident", "--image", "s.cue"},
         2,
         "s.cue:1: error: the line holds a NUL byte",
         ""},
        {"leadout past 99:59:74",
         nullptr,
         {"--ident", "--toc", "1 1 450001 150"},
         2,
         "the leadout 450001 lies past the last address a CD has",
         ""},
        {"the longest leadout",
         nullptr,
         {"--ident", "--toc", "1 1 450000 150"},
         0,
         "ident=449849",
         ""},
        {"a disc text the driver reads too",
         nullptr,
         {"--ident", "--disc", "4:00,3:12"},
         0,
         "ident=32400",
         ""},
        {"1 MB of junk lines",
         [&] { Write("s.cue", junk); },
         {"--ident", "--image", "s.cue"},
         0,
         "99990 more lines like those were read past",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each round removes that folder before
        // making the next, and the last one is left to the framework's own TearDown. In the
        // reverse order folder and previous would be overwritten and the way back lost.
        TearDown();
        SetUp();
        // Rows that need nothing beyond SetUp's files leave make null, and calling an empty
        // std::function throws.
        if (c.make) c.make();
        // Taken after make, so that the hostile input is guarded along with the files from SetUp.
        const auto before = Digests();
        Outcome run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // Standard output is searched only when a row succeeds and looks for ident=. The row of
        // junk lines succeeds too, but its words are on standard error.
        const std::string& said =
            c.status == 0 && c.said.rfind("ident=", 0) == 0 ? run.out : run.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 13) << run.err.substr(0, 2000);
        auto after = Digests();
        for (const auto& [path, digest] : before) {
            EXPECT_EQ(after.count(path), 1u) << path << " is gone";
            // The index operator would add a missing path with a digest of 0 and report it as
            // changed on top of gone.
            if (after.count(path)) {
                EXPECT_EQ(after[path], digest) << path << " changed";
            }
        }
        // No row may add a file: the refused ones must leave nothing, and those with status 0 only
        // ask for the ident.
        for (const auto& [path, digest] : after)
            EXPECT_TRUE(before.count(path)) << path << " was left behind";
        if (!c.absent.empty()) {
            EXPECT_FALSE(fs::exists(c.absent));
        }
    }
    // Renaming a finished file over the target would put a regular file in the device's place.
    // Digests covers the test's folder alone, so the device is looked at here.
    struct stat info;
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/full was replaced";
}

// Bytes that are not text, as a sheet: told escaped, a few lines only.
TEST_F(Hostile, BinaryAsASheetIsToldEscapedAndCapped) {
    std::string bytes;
    // A fixed start value gives the same bytes in each run, so a failure can be repeated.
    uint32_t state = 99;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245 + 12345;
        bytes += static_cast<char>((state >> 16) % 255 + 1); // no NUL: every line is read
    }
    Write("noise.cue", bytes);
    Outcome run = RunTool({"--ident", "--image", "noise.cue"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Printable(run.err)) << run.err.substr(0, 400);
    // At least one escape has to appear, since an empty message would pass the check above.
    EXPECT_NE(run.err.find("\\x"), std::string::npos);
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 14);
}

// A render is written whole under its own name, and a device as it is.
TEST_F(Hostile, OutputsAreWrittenWholeOrToADeviceAsItIs) {
    // The old content is 15 bytes, less than a WAVE header, so the size check below fails if it is
    // still there after the run.
    Write("out.wav", "an older render");
    Outcome run = RunTool({"-q", "--play", "--image", "disc.cue", "--render", "out.wav",
                           "--timeline", "out.svg", "x.link"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The bound is the 44-byte header plus half a second, 44100 x 4 / 2 = 88200 bytes; the link
    // file plays a full second.
    EXPECT_GT(fs::file_size("out.wav"), 44u + 44100 * 4 / 2);
    EXPECT_NE(std::ifstream("out.svg").peek(), EOF);
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
    run = RunTool({"-q", "--play", "--image", "disc.cue", "--render", "/dev/null", "x.link"});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The driver reads the disc texts that linkcheck and discgen take.
TEST(DiscText, TheDriversReadingTakesWhatTheToolsTake) {
    for (const char* text : {"4:00,3:12", "4:00.00,3:12.40", "300,1:00.00", "75"}) {
        SCOPED_TRACE(text);
        std::vector<uint32_t> tracks;
        std::string error;
        ASSERT_TRUE(vdrive::ParseDisc(text, tracks, error)) << error;
        // A new drive for each text, so that trackStart holds the tracks of this text alone.
        cddrive::Drive drive;
        EXPECT_TRUE(vdrive::LoadDisc(drive, text, error)) << error;
        // Only the number of tracks is compared, not their lengths: 4:00,3:12 must count the same
        // in both readings.
        EXPECT_EQ(drive.trackStart.size(), tracks.size());
    }
}

} // namespace
} // namespace linkchecktest
