// Loading: the device is opened once, the old script is dropped first, and a
// script whose disc is not in the drive is refused.
#include "player/loading.h"
#include "player/player.h"

#include "cdaudio/cdaudio.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tools/simrun/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using cddrive::Frames;

// Quotes come off only as one pair around everything but trailing blanks, and those blanks go with
// them. A lone pair of quotes leaves an empty path, the same result as empty text.
TEST(LinkFilePath, QuotesAroundTheWholePathAreDropped) {
    struct Case {
        const char* text;
        const char* path;
    } cases[] = {
        {"C:\\Discs\\sea.link", "C:\\Discs\\sea.link"},
        {"\"C:\\Discs\\sea.link\"", "C:\\Discs\\sea.link"},
        {"\"C:\\My Discs\\sea.link\"  ", "C:\\My Discs\\sea.link"},
        {"\"a\" b", "\"a\" b"},       // more than one quoted path: as given
        {"\"unclosed", "\"unclosed"}, // no closing quote: as given
        {"sea.link  ", "sea.link  "}, // blanks after an unquoted path are the path's
        {"\"\"", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char path[256];
        LinkFilePath(c.text, path, sizeof path);
        EXPECT_STREQ(path, c.path);
    }
}

// A path too long for the buffer is cut, not refused: of 300 characters, a size of 8 keeps 7 and
// the terminating zero.
TEST(LinkFilePath, NeverWritesPastItsBuffer) {
    std::string text(300, 'x');
    char path[8] = {};
    LinkFilePath(text.c_str(), path, sizeof path);
    EXPECT_EQ(std::string(path), std::string(7, 'x'));
}

// Each test gets a reset program, a fresh registry, a 755-frame disc in the drive and a folder of
// its own for script files, so no test sees another's state.
class Loading : public ::testing::Test {
  protected:
    void SetUp() override {
        simrun::ResetProgram();
        AppRegistry = NewRegistry();
        RegisterCdAudio(AppRegistry);
        sim::InsertDisc({Frames(0, 10, 5)}); // 755 frames
        // mkdtemp writes the folder's final name over the X's, so the template has to be a
        // writable array and not a string literal.
        char dir[] = "/tmp/pelavo-loading-XXXXXX";
        folder = mkdtemp(dir);
    }
    void TearDown() override {
        simrun::ResetProgram();
        std::string command = "rm -rf " + folder;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Write(const char* name, const std::string& text) {
        std::string path = folder + "/" + name;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Writing a name again replaces the old content.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Counts since the log was last cleared, requests that failed included.
    int Count(uint32_t message) {
        int n = 0;
        for (const cddrive::LogEntry& e : sim::MciLog())
            n += e.message == message;
        return n;
    }
    std::string folder;
};

// The missing file comes first to show that opening the device does not depend on the script being
// readable.
TEST_F(Loading, OpensTheDeviceOnceEvenForFilesThatDoNotLoad) {
    LoadLinkFile((folder + "/missing.link").c_str());
    EXPECT_TRUE(Player.deviceOpen);
    EXPECT_EQ(Player.currentPlayer, nullptr);
    LoadLinkFile(Write("ok.link", "[commands]\nstop\n").c_str());
    LoadLinkFile("");
    EXPECT_EQ(Count(MCI_OPEN), 1);
}

TEST_F(Loading, FailedOpenIsRetriedAndTheScriptStillLoads) {
    // Only the first open fails, so the second load finds a working drive and the log ends with
    // two opens.
    sim::FailMci(MCI_OPEN, MCIERR_HARDWARE, 1);
    std::string path = Write("any.link", "[commands]\nplay 1 0 0 0\n");
    LoadLinkFile(path.c_str());
    EXPECT_FALSE(Player.deviceOpen);
    EXPECT_NE(Player.currentPlayer, nullptr); // ident 0: accepted without asking the drive
    LoadLinkFile(path.c_str());
    EXPECT_TRUE(Player.deviceOpen);
    EXPECT_EQ(Count(MCI_OPEN), 2);
}

// The disc is 10 * 75 + 5 = 755 frames long; one frame either way is refused, and 0 matches any
// disc. The refusals follow an accepted load, so they also show that the earlier script is gone.
TEST_F(Loading, DiscMustMatchTheIdentExactly) {
    struct Case {
        const char* ident;
        bool accepted;
    } cases[] = {{"755", true}, {"754", false}, {"756", false}, {"0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        std::string text = std::string("[cd]\nident=") + c.ident + "\n[commands]\nstop\n";
        LoadLinkFile(Write("disc.link", text).c_str());
        EXPECT_EQ(Player.currentPlayer != nullptr, c.accepted);
    }
}

TEST_F(Loading, IdentZeroAsksTheDriveNothing) {
    LoadLinkFile(Write("a.link", "[commands]\nstop\n").c_str()); // opens the device
    // Clears away the open request of the first load, so that whatever is logged afterwards comes
    // from the second.
    sim::ClearMciLog();
    LoadLinkFile(Write("b.link", "[cd]\nname=Any\n[commands]\nstop\n").c_str());
    EXPECT_NE(Player.currentPlayer, nullptr);
    EXPECT_TRUE(sim::MciLog().empty());
}

TEST_F(Loading, RefusedDiscEndsTheLoopButLeavesTheDrivePlaying) {
    // The three flags start opposite to the values expected below, so each check proves a change
    // made by the load.
    Player.looping = true;
    Player.paused = false;
    Player.waiting = true;
    LoadLinkFile(Write("wrong.link", "[cd]\nident=756\n[commands]\nstop\n").c_str());
    EXPECT_FALSE(Player.looping);
    EXPECT_TRUE(Player.paused);
    EXPECT_FALSE(Player.waiting);
    EXPECT_EQ(Count(MCI_STOP) + Count(MCI_PAUSE) + Count(MCI_PLAY), 0);
}

// Unlike a refused disc, a script that does not parse leaves looping and paused as they were; only
// the script and its wait and delay go.
TEST_F(Loading, FailedParseDropsTheOldScriptButNotTheLoop) {
    LoadLinkFile(Write("a.link", "[commands]\nwait\nstop\n").c_str());
    ASSERT_NE(Player.currentPlayer, nullptr);
    Player.waiting = true;
    Player.delaying = true;
    Player.looping = true;
    Player.paused = false;
    // Two numbers after play do not parse, though four do in the tests above.
    LoadLinkFile(Write("bad.link", "[commands]\nplay 1 0\n").c_str());
    EXPECT_EQ(Player.currentPlayer, nullptr);
    EXPECT_FALSE(Player.waiting);
    EXPECT_FALSE(Player.delaying);
    EXPECT_TRUE(Player.looping);
    EXPECT_FALSE(Player.paused);
}

TEST_F(Loading, QuotedPathOpensTheFileInside) {
    std::string path = Write("my disc.link", "[commands]\nstop\n");
    LoadLinkFile(("\"" + path + "\" ").c_str());
    EXPECT_NE(Player.currentPlayer, nullptr);
}

} // namespace
