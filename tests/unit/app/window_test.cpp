// The main window on simwin: painting, Ctrl+C, window commands, and the ways
// the program ends with its shutdown.
#include "program.h"

#include "cdaudio/cdaudio.h"
#include "cdaudio/request.h"

#include <functional>
#include <optional>

namespace {

using apptest::Count;
using apptest::FirstAt;
using apptest::ProgramTest;
using sim::WindowEvent;
using simrun::CommandAt;
using simrun::FreshStart;
using simrun::QuitAt;
using simrun::StartPelavo;

TEST_F(ProgramTest, PaintCopiesTheWholePictureAndNeverErases) {
    HBITMAP picture = nullptr;
    sim::At(100, [&] {
        picture = Picture;
        RECT part{10, 20, 50, 60}; // another window uncovers a corner
        InvalidateRect(MainWindow, &part, TRUE);
    });
    sim::At(200, [] { sim::SystemCommand(MainWindow, SC_MINIMIZE); });
    sim::At(300, [] { sim::SystemCommand(MainWindow, SC_RESTORE); });
    QuitAt(400);
    EXPECT_EQ(StartPelavo("pelavo.exe"), 0);

    size_t paints = 0;
    for (const sim::WindowRecord& r : sim::WindowLog()) {
        EXPECT_NE(r.event, WindowEvent::Erased) << "at " << r.at;
        paints += r.event == WindowEvent::Painted;
    }
    EXPECT_EQ(paints, 3u); // shown, uncovered, restored
    ASSERT_EQ(sim::Blits().size(), paints);
    for (const sim::BlitRecord& b : sim::Blits()) {
        SCOPED_TRACE(b.at);
        EXPECT_EQ(b.window, MainWindow);
        EXPECT_EQ(b.source, picture);
        EXPECT_EQ(b.x, 0);
        EXPECT_EQ(b.y, 0);
        EXPECT_EQ(b.width, 432);
        EXPECT_EQ(b.height, 288);
        EXPECT_EQ(b.sourceX, 0);
        EXPECT_EQ(b.sourceY, 0);
        EXPECT_EQ(b.rop, 0x00CC0020u);
    }
    EXPECT_EQ(sim::LiveDCs(), 0u);
}

// Key presses in the running program: Ctrl+C (Shift or not) copies once per
// key-down, repeats included; other keys, or a clipboard that another program
// holds, leave the clipboard as it was. No block is left behind either way.
TEST(CtrlC, CopiesTheHomePageAddress) {
    struct Case {
        const char* name;
        WORD key;
        unsigned modifiers;
        unsigned repeats;
        bool held;
        uint32_t copies;
        bool controlToggled = false; // pressed and released before: only its toggle bit is set
    };
    const Case cases[] = {
        {"Ctrl+C", 'C', sim::kControl, 1, false, 1},
        {"Ctrl+Shift+C", 'C', sim::kControl | sim::kShift, 1, false, 1},
        {"Ctrl+C held down: every repeat copies", 'C', sim::kControl, 3, false, 3},
        {"C alone", 'C', 0, 1, false, 0},
        {"C alone with Control's toggle bit set", 'C', 0, 1, false, 0, true},
        {"Shift+C", 'C', sim::kShift, 1, false, 0},
        {"Alt+C", 'C', sim::kAlt, 1, false, 0},
        {"Ctrl+V", 'V', sim::kControl, 1, false, 0},
        {"Ctrl+X", 'X', sim::kControl, 1, false, 0},
        {"Ctrl+C while another program holds the clipboard", 'C', sim::kControl, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        sim::PutClipboardText("before");
        uint32_t changes = sim::ClipboardChanges();
        if (c.held) sim::HoldClipboard();
        if (c.controlToggled) {
            sim::SetKeyDown(VK_CONTROL, true);
            sim::SetKeyDown(VK_CONTROL, false);
        }
        size_t blocks = 0, blocksAfter = 0;
        sim::At(100, [&] {
            blocks = sim::LiveGlobalBlocks();
            sim::PressKey(c.key, c.modifiers, c.repeats);
        });
        sim::At(190, [&] { blocksAfter = sim::LiveGlobalBlocks(); });
        QuitAt(200);
        EXPECT_EQ(StartPelavo("pelavo.exe"), 0);
        sim::ReleaseClipboard();

        EXPECT_EQ(sim::ClipboardChanges() - changes, c.copies);
        EXPECT_EQ(sim::ClipboardText(), c.copies ? HomePageAddress : "before");
        EXPECT_EQ(blocksAfter, blocks) << "the replaced block is freed, a refused one too";
        EXPECT_FALSE(sim::ClipboardOpen());
    }
    simrun::ResetProgram();
}

// The whole 64-byte block reaches other programs: after the address it holds
// zeros, not whatever the heap left there.
TEST(CtrlC, BlockHoldsTheAddressAndZerosAfterIt) {
    simrun::ResetProgram();
    CopyHomePageAddress(nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL block = GetClipboardData(CF_TEXT);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(GlobalSize(block), 64u);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    std::string expected(HomePageAddress);
    expected.resize(64, '\0');
    EXPECT_EQ(std::string(bytes, 64), expected);
    GlobalUnlock(block);
    CloseClipboard();
    simrun::ResetProgram();
}

// The copy itself when the platform says no on the way.
TEST(CtrlC, FailuresLeaveNoBlockAndNoOpenClipboard) {
    struct Case {
        const char* name;
        std::function<void()> inject;
        std::optional<std::string> text;
        size_t blocksAfter; // "before" was one
    };
    const Case cases[] = {
        {"the block cannot be allocated", [] { sim::FailGlobalAllocation(1); }, "before", 1},
        {"the clipboard refuses the block after emptying",
         [] { sim::FailCall("SetClipboardData"); }, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simrun::ResetProgram();
        sim::PutClipboardText("before");
        c.inject();
        CopyHomePageAddress(nullptr);
        EXPECT_EQ(sim::ClipboardText(), c.text);
        EXPECT_EQ(sim::LiveGlobalBlocks(), c.blocksAfter);
        EXPECT_FALSE(sim::ClipboardOpen());
    }
    simrun::ResetProgram();
}

// Window commands from another program: 4, compared whole, closes; anything
// else, 3 with upper bits included, does nothing.
TEST(WindowCommand, OnlyFourCloses) {
    struct Case {
        const char* name;
        WPARAM command;
        bool closes;
    };
    const Case cases[] = {
        {"4 closes", 4, true},
        {"5 does nothing", 5, false},
        {"4 with upper bits does nothing", 0x10004, false},
        {"3 with upper bits opens nothing", 0x10003, false},
        {"0 does nothing", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        sim::TraceCalls(true);
        CommandAt(100, c.command);
        QuitAt(500);
        EXPECT_EQ(StartPelavo("pelavo.exe"), 0);

        uint64_t destroyed = FirstAt(MainWindow, WindowEvent::Destroyed);
        EXPECT_EQ(destroyed < 500, c.closes) << "destroyed at " << destroyed;
        EXPECT_EQ(Count(sim::CallTrace(), "GlobalGetAtomNameA"), 1u); // the own request only
    }
    simrun::ResetProgram();
}

std::vector<std::pair<std::string, RequestBlock*>> shutdownCalls;

int32_t RecordStop(RequestBlock* request) {
    shutdownCalls.emplace_back(CdCommand::Stop, request);
    return 0;
}

int32_t RecordClose(RequestBlock* request) {
    shutdownCalls.emplace_back(CdCommand::Close, request);
    return 0;
}

// Points the registered command (or a new one) at a recording handler.
void Intercept(const char* command, CommandHandler handler) {
    if (!FindDevice(CdAudioDevice, AppRegistry)) AddDevice(CdAudioDevice, AppRegistry);
    BlockHandle entry = FindCommand(FindDevice(CdAudioDevice, AppRegistry), command);
    if (!entry) {
        CommandDef def{command, handler};
        AddCommand(CdAudioDevice, &def, AppRegistry);
        return;
    }
    static_cast<CommandEntry*>(LockBlock(entry))->handler = handler;
    UnlockBlock(entry);
}

// Every way of closing ends the program alike: exit code 0, "stop" then
// "close" dispatched to "cd audio" with one request block, nothing left over;
// also when no link file was ever loaded.
TEST(Closing, EveryWayEndsWithTheSameShutdown) {
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"WM_COMMAND 4 from another program", [] { simrun::SendCommand(CmdQuit); }},
        {"Alt+F4", [] { sim::PressKey(VK_F4, sim::kAlt); }},
        {"Close on the system menu", [] { sim::SystemCommand(MainWindow, SC_CLOSE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        shutdownCalls.clear();
        sim::At(100, [] {
            Intercept(CdCommand::Stop, RecordStop);
            Intercept(CdCommand::Close, RecordClose);
        });
        sim::At(200, c.close);
        EXPECT_EQ(StartPelavo("pelavo.exe"), 0);

        EXPECT_GE(FirstAt(MainWindow, WindowEvent::Destroyed), 200u);
        ASSERT_EQ(shutdownCalls.size(), 2u);
        EXPECT_EQ(shutdownCalls[0].first, CdCommand::Stop);
        EXPECT_EQ(shutdownCalls[1].first, CdCommand::Close);
        EXPECT_NE(shutdownCalls[0].second, nullptr);
        EXPECT_EQ(shutdownCalls[0].second, shutdownCalls[1].second);
        EXPECT_EQ(sim::LiveWindows(), 0u);
        EXPECT_EQ(sim::LiveBitmaps(), 0u);
        EXPECT_EQ(sim::LiveDCs(), 0u);
    }
    simrun::ResetProgram();
}

} // namespace
