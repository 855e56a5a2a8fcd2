// linkcheck on hostile inputs, each made in the test: outputs named after
// inputs, FIFOs, folders and devices where files belong, damaged or
// non-text rips. Each case gives its exit status and the words of its
// message; in every case no input changes (a digest of every file before and
// after) and no half-written output is left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <functional>
#include <map>

#include "cddrive/drivetext.h"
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
        std::error_code loop; // a link in a loop is no file
        if (!entry.is_regular_file(loop)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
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
        {"render over a sheet's file named in another case",
         [] { Write("s.cue", Sheet("FILE \"DISC.WAV\" WAVE")); },
         with({"--image", "s.cue", "--render", "disc.wav", "x.link"}), 2,
         "disc.wav is a file the run reads", ""},
        {"timeline over a sheet's file named in another case",
         [] { Write("s.cue", Sheet("FILE \"Disc.Wav\" WAVE")); },
         with({"--image", "s.cue", "--timeline", "disc.wav", "x.link"}), 2,
         "disc.wav is a file the run reads", ""},
        {"render over a sheet's file through a link",
         [] { fs::create_symlink("disc.wav", "out.wav"); },
         with({"--image", "disc.cue", "--render", "out.wav", "x.link"}), 2,
         "out.wav is the same file as", ""},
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
        // The rip shapes of a round of hostile rips: each told for what it is.
        {"a sheet whose FILE is the sheet itself",
         [] { Write("s.cue", Sheet("FILE \"s.cue\" BINARY")); },
         {"--ident", "--image", "s.cue"},
         2,
         "s.cue:1: error: \"s.cue\" (s.cue): the FILE line names the sheet itself",
         ""},
        {"a sheet whose FILE is the link file",
         [] {
             Write("s.cue", Sheet("FILE \"x.link\" BINARY") +
                                "FILE \"disc.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
         },
         with({"--image", "s.cue", "x.link"}), 2,
         "s.cue: its FILE line names x.link, the link file x.link", ""},
        {"a game rip: a FILE of a data track alone, played and rendered",
         [] {
             Write("game.bin", std::string(size_t{2352} * 300, 'D'));
             Write("s.cue", "FILE game.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                            "FILE disc.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
         },
         with({"--image", "s.cue", "--render", "/dev/null", "x.link"}), 0, "", ""},
        {"a symbolic link loop as the sheet",
         [] {
             fs::create_symlink("b.cue", "a.cue");
             fs::create_symlink("a.cue", "b.cue");
         },
         {"--ident", "--image", "a.cue"},
         2,
         "a.cue: error: it is a symbolic link in a loop",
         ""},
        {"a symbolic link loop as a FILE",
         [] {
             fs::create_symlink("b.wav", "a.wav");
             fs::create_symlink("a.wav", "b.wav");
             Write("s.cue", Sheet("FILE \"a.wav\" WAVE"));
         },
         {"--ident", "--image", "s.cue"},
         2,
         "s.cue:1: error: \"a.wav\" (a.wav): it is a symbolic link in a loop",
         ""},
        {"a UTF-16 sheet",
         [] {
             std::string utf16 = "\xFF\xFE";
             for (char c : Sheet("FILE \"disc.wav\" WAVE"))
                 utf16 += std::string{c, '\0'};
             Write("s.cue", utf16);
         },
         {"--ident", "--image", "s.cue"},
         0,
         "ident=149",
         ""},
        {"a sheet with lines that end in CR alone",
         [] { Write("s.cue", "FILE \"disc.wav\" WAVE\rTRACK 01 AUDIO\rINDEX 01 00:00:00\r"); },
         {"--ident", "--image", "s.cue"},
         0,
         "s.cue: warning: the sheet's lines end in CR alone",
         ""},
        {"a WAVE whose data size is 0 with samples after it",
         [] {
             std::string wave = Wave(10);
             wave.replace(40, 4, std::string(4, '\0'));
             Write("zero.wav", wave);
         },
         {"--ident", "--image", "zero.wav"},
         0,
         "zero.wav: warning: the file's 'data' chunk declares 0 bytes, but 23520 bytes follow it",
         ""},
        {"a trailing FILE with no TRACK, not there",
         [] { Write("s.cue", Sheet("FILE \"disc.wav\" WAVE") + "FILE \"gone.wav\" WAVE\n"); },
         {"--ident", "--image", "s.cue"},
         0,
         "s.cue:4: warning: FILE \"gone.wav\" has no TRACK after it",
         ""},
        {"TRACK 00002",
         [] {
             Write("s.cue",
                   Sheet("FILE \"disc.wav\" WAVE") + "TRACK 00002 AUDIO\nINDEX 01 00:01:00\n");
         },
         {"--ident", "--image", "s.cue"},
         0,
         "s.cue:4: warning: TRACK 00002 is read as TRACK 02",
         ""},
        {"escape sequences in TITLE",
         [] {
             Write("s.cue", "TITLE \"\x1B]0;owned\x07\x1B[2J\"\n" + Sheet("FILE disc.wav WAVE"));
         },
         {"--ident", "--image", "s.cue"},
         0,
         "ident=149\nname=\\x1B]0;owned\\x07\\x1B[2J\n",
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
        TearDown();
        SetUp();
        if (c.make) c.make();
        const auto before = Digests();
        Outcome run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        const std::string& said =
            c.status == 0 && c.said.rfind("ident=", 0) == 0 ? run.out : run.err;
        EXPECT_TRUE(Printable(run.out) && Printable(run.err)) << run.out << run.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 13) << run.err.substr(0, 2000);
        auto after = Digests();
        for (const auto& [path, digest] : before) {
            EXPECT_EQ(after.count(path), 1u) << path << " is gone";
            if (after.count(path)) {
                EXPECT_EQ(after[path], digest) << path << " changed";
            }
        }
        for (const auto& [path, digest] : after)
            EXPECT_TRUE(before.count(path)) << path << " was left behind";
        if (!c.absent.empty()) {
            EXPECT_FALSE(fs::exists(c.absent));
        }
    }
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

// An output named through a symbolic link is written to the file the link
// leads to, there or not yet; the link stays a link.
TEST_F(Hostile, AnOutputThroughALinkIsWrittenToItsFileAndTheLinkStays) {
    fs::create_directory("renders");
    Write("renders/old.wav", "an older render");
    fs::create_symlink("renders/old.wav", "there.wav");
    fs::create_symlink("renders/new.svg", "new.svg");
    fs::create_symlink("new.svg", "chain.svg");
    Outcome run = RunTool({"-q", "--play", "--image", "disc.cue", "--render", "there.wav",
                           "--timeline", "chain.svg", "x.link"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink("there.wav"));
    EXPECT_TRUE(fs::is_symlink("chain.svg"));
    EXPECT_TRUE(fs::is_symlink("new.svg"));
    EXPECT_GT(fs::file_size("renders/old.wav"), 44u + 44100 * 4 / 2);
    EXPECT_NE(std::ifstream("renders/new.svg").peek(), EOF);
    for (const auto& entry : fs::recursive_directory_iterator("."))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
}

// Runs linkcheck in a child process with its standard output on the file
// named out; gives how the child ended (waitpid's status). stop, when set,
// is sent once a temporary file appears beside out.
int RunChild(const std::vector<std::string>& args, const std::string& out, int stop = 0) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(99);
        std::ostringstream discard;
        const int status = linkcheck::LinkcheckMain(args, discard, discard);
        _exit(status);
    }
    for (int i = 0; stop != 0 && i < 20000; ++i) {
        bool part = false;
        for (const auto& entry : fs::directory_iterator("."))
            part = part || entry.path().string().find(".part-") != std::string::npos;
        if (part) {
            kill(child, stop);
            break;
        }
        usleep(1000);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Runs linkcheck in a child process with its standard output on a pipe;
// gives what came through it.
std::string RunChildOnAPipe(const std::vector<std::string>& args, int& status) {
    int ends[2];
    if (pipe(ends) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        if (dup2(ends[1], 1) < 0) _exit(99);
        std::ostringstream discard;
        _exit(linkcheck::LinkcheckMain(args, discard, discard));
    }
    close(ends[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    waitpid(child, &status, 0);
    return got;
}

// /dev/stdout is written where it leads, in place: the file the shell opened
// stays that file, a pipe gets the output, and nothing is renamed over a name
// of the system's.
TEST_F(Hostile, DevStdoutIsWrittenInPlace) {
    int piped = 0;
    const std::string svg = RunChildOnAPipe(
        {"-q", "--play", "--image", "disc.cue", "--timeline", "/dev/stdout", "x.link"}, piped);
    ASSERT_TRUE(WIFEXITED(piped));
    EXPECT_EQ(WEXITSTATUS(piped), 0);
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg.substr(0, 200);

    Write("stdout.svg", "");
    struct stat before;
    ASSERT_EQ(stat("stdout.svg", &before), 0);
    const int status =
        RunChild({"-q", "--play", "--image", "disc.cue", "--timeline", "/dev/stdout", "x.link"},
                 "stdout.svg");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat after;
    ASSERT_EQ(stat("stdout.svg", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::ifstream in("stdout.svg");
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(written.find("<svg"), std::string::npos) << written.substr(0, 200);
    struct stat info;
    ASSERT_EQ(lstat("/dev/stdout", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "/dev/stdout was replaced";
}

// A render stopped by SIGINT or SIGTERM leaves no temporary file, and the
// run ends as the signal ends it.
TEST_F(Hostile, AStoppedRenderRemovesItsTemporaryFile) {
    // A long disc that costs no room: a sparse image of 70 minutes.
    Write("long.bin", "");
    fs::resize_file("long.bin", uint64_t{70 * 60 * 75} * 2352);
    Write("all.link", "[cd]\nident=0\n[commands]\nplaytrack 1 1\nwait\n");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // The signal may come after the render was put in place (a busy machine
        // lets the child finish first): that run keeps its whole output, and the
        // next try stops one halfway. No try may leave a temporary file.
        bool stoppedHalfway = false;
        for (int attempt = 0; attempt < 5 && !stoppedHalfway; ++attempt) {
            fs::remove("out.wav");
            const int status =
                RunChild({"-q", "--play", "--image", "long.bin", "--render", "out.wav", "all.link"},
                         "log.txt", signal);
            for (const auto& entry : fs::directory_iterator(".")) {
                EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
            }
            stoppedHalfway = WIFSIGNALED(status) && !fs::exists("out.wav");
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), signal);
            }
        }
        EXPECT_TRUE(stoppedHalfway) << "no try was stopped before its render was in place";
    }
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
