// Start-up of the real entry on simwin: the order of its steps, the window it
// makes, the start-up wait on the virtual clock, the open-link request of the
// own start and of a second start, and the starts that fail.
#include "program.h"

#include "cdaudio/cdaudio.h"

#include <optional>

namespace {

using apptest::Count;
using apptest::Delivered;
using apptest::FirstAt;
using apptest::ProgramTest;
using sim::WindowEvent;
using simrun::FreshStart;
using simrun::QuitAt;
using simrun::StartPelavo;

size_t FirstIndex(const std::vector<std::string>& trace, const std::string& name) {
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i] == name) return i;
    return trace.size();
}

// The paths that the queued open-link requests name, in queue order ("" for
// atom 0).
std::vector<std::string> QueuedOpenLinks(unsigned process) {
    std::vector<std::string> paths;
    for (const MSG& m : sim::QueuedMessages(process)) {
        if (m.message != WM_COMMAND || m.wParam != CmdOpenLink) continue;
        ATOM atom = LOWORD(m.lParam);
        paths.push_back(atom ? sim::AtomName(atom).value_or("<unreadable>") : "");
    }
    return paths;
}

TEST_F(ProgramTest, StartUpRunsItsStepsInOrder) {
    sim::TraceCalls(true);
    QuitAt(5000);
    EXPECT_EQ(StartPelavo("pelavo.exe C:\\a.link"), 0);
    std::vector<std::string> trace = sim::CallTrace();

    const char* steps[] = {"FindWindowA",      "RegisterClassA",  "LoadBitmapA",
                           "AdjustWindowRect", "CreateWindowExA", "ShowWindow",
                           "UpdateWindow",     "BeginPaint",      "GetTickCount",
                           "GlobalAlloc",      "GlobalAddAtomA",  "PostMessageA",
                           "SendMessageA",     "PeekMessageA",    "GlobalGetAtomNameA",
                           "GlobalDeleteAtom", "DeleteObject"};
    for (size_t i = 1; i < std::size(steps); ++i) {
        SCOPED_TRACE(std::string(steps[i - 1]) + " before " + steps[i]);
        EXPECT_LT(FirstIndex(trace, steps[i - 1]), FirstIndex(trace, steps[i]));
    }
    // The wait is a busy wait on the clock alone: between posting the request
    // and minimising, nothing but the tick count is read.
    for (size_t i = FirstIndex(trace, "PostMessageA") + 1; i < FirstIndex(trace, "SendMessageA");
         ++i)
        ASSERT_EQ(trace[i], "GetTickCount") << "call " << i;
    EXPECT_EQ(trace.back(), "DeleteObject"); // the picture is the last thing let go
    EXPECT_NE(FindDevice(CdAudioDevice, AppRegistry), nullptr);
}

TEST_F(ProgramTest, WindowIsThePictureWithTheProductsClass) {
    sim::WindowState window{};
    RECT client{};
    std::optional<sim::BitmapDetails> picture;
    sim::At(100, [&] {
        window = sim::Describe(MainWindow);
        GetClientRect(MainWindow, &client);
        picture = sim::DescribeBitmap(Picture);
    });
    QuitAt(200);
    EXPECT_EQ(StartPelavo("pelavo.exe"), 0);

    ASSERT_TRUE(window.exists);
    EXPECT_EQ(window.className, "Ostrine Pelavo");
    EXPECT_EQ(window.title, "Ostrine Pelavo");
    EXPECT_EQ(window.style, 0x80CA0000u);
    EXPECT_EQ(window.exStyle, 0u);
    EXPECT_EQ(window.rect.left, 0);
    EXPECT_EQ(window.rect.top, 0);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(client.right, 432);
    EXPECT_EQ(client.bottom, 288);

    const WNDCLASSA& c = window.windowClass;
    EXPECT_EQ(c.style, 0u);
    EXPECT_EQ(c.lpfnWndProc, &MainWindowProc);
    EXPECT_EQ(c.cbClsExtra, 0);
    EXPECT_EQ(c.cbWndExtra, 0);
    EXPECT_EQ(c.hInstance, sim::InstanceOf(1));
    EXPECT_EQ(c.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(c.hbrBackground, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(c.lpszMenuName, nullptr);
    std::optional<sim::IconDetails> icon = sim::DescribeIcon(c.hIcon);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->resource, 103);
    EXPECT_EQ(icon->images, 1);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    EXPECT_EQ(icon->colours, 16);

    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->resource, 102);
    EXPECT_EQ(picture->width, 432);
    EXPECT_EQ(picture->height, 288);
    EXPECT_EQ(picture->bitsPerPixel, 8);
    EXPECT_EQ(picture->compression, 1u); // RLE8
}

// With a path, the window is minimised at the first tick reading whose whole
// second is 3 above the start's: more than 2 and at most 3 seconds later.
TEST(StartUpWait, LastsTwoToThreeSecondsOfWholeSeconds) {
    struct Case {
        const char* name;
        uint32_t start; // the counter at the start reading
        uint64_t waitMs;
    };
    const Case cases[] = {
        {"on a whole second", 5000, 3000},
        {"just before a whole second", 4999, 2001},
        {"just after a whole second", 5001, 2999},
        {"the counter wraps during the wait", 4294965796u, 2204},
        {"on the last whole second before the wrap", 4294967000u, 3000},
        {"just before the last whole second", 4294966999u, 2001},
        {"on the counter's last millisecond", 4294967295u, 2705},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        // Nothing ticks before the start reading, which is the first quantum.
        sim::SetTickStart(c.start - 1);
        QuitAt(10'000);
        EXPECT_EQ(StartPelavo("pelavo.exe C:\\a.link"), 0);

        EXPECT_EQ(FirstAt(MainWindow, WindowEvent::Painted), 0u); // the picture came first
        uint64_t minimised = FirstAt(MainWindow, WindowEvent::Minimised);
        EXPECT_EQ(minimised - 1, c.waitMs);
        // No queued message was handled during the wait; loading came after it.
        for (const sim::MessageRecord& m : sim::MessageLog())
            if (!m.sent) {
                EXPECT_GE(m.at, minimised) << "message " << m.message;
            }
        std::vector<sim::MessageRecord> openLink = Delivered(WM_COMMAND, CmdOpenLink);
        ASSERT_EQ(openLink.size(), 1u);
        EXPECT_GE(openLink[0].at, minimised);
    }
    simrun::ResetProgram();
}

// The own start posts its text as the open-link request: an atom naming it, or
// atom 0 for an empty or over-long text. Only a text that is there waits.
TEST(OwnOpenLinkRequest, CarriesTheTextAndLoadsOnlyANamedPath) {
    struct Case {
        const char* name;
        std::string line;
        std::string path; // "" for atom 0
        bool waits;
    };
    const std::string longest(255, 'p');
    const Case cases[] = {
        {"no path", "pelavo.exe", "", false},
        {"only blanks after the name", "pelavo.exe \t ", "", false},
        {"a path", "pelavo.exe C:\\a.link", "C:\\a.link", true},
        {"quotes and trailing blanks kept",
         "\"C:\\Program Files\\pelavo.exe\" \"C:\\my file.link\"  ", "\"C:\\my file.link\"  ",
         true},
        {"255 characters", "pelavo.exe " + longest, longest, true},
        {"256 characters: atom 0, still a wait", "pelavo.exe " + longest + "p", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        sim::TraceCalls(true);
        std::vector<std::string> queued;
        sim::At(1500, [&] { queued = QueuedOpenLinks(1); });
        QuitAt(6000);
        EXPECT_EQ(StartPelavo(c.line), 0);

        std::vector<sim::MessageRecord> openLink = Delivered(WM_COMMAND, CmdOpenLink);
        ASSERT_EQ(openLink.size(), 1u);
        if (c.path.empty()) {
            EXPECT_EQ(openLink[0].lParam, 0);
        }
        if (c.waits) {
            EXPECT_EQ(queued, std::vector<std::string>{c.path}); // still queued during the wait
        }
        EXPECT_EQ(FirstAt(MainWindow, WindowEvent::Minimised) != UINT64_MAX, c.waits);
        EXPECT_EQ(Count(sim::CallTrace(), "CreateFileA") > 0, !c.path.empty())
            << "loading ran or not";
        EXPECT_EQ(sim::LiveAtoms(), 0u); // the receiver deleted the atom
    }
    simrun::ResetProgram();
}

// A second start hands its text to the running copy and ends with 0 having
// made nothing; the running copy handles it after its own request, and is
// neither restored nor brought to the front.
TEST(HandOff, SecondStartPostsToTheRunningCopy) {
    struct Case {
        const char* name;
        uint64_t at;
        const char* line;
        const char* path; // "" for atom 0
    };
    const Case cases[] = {
        {"a path, while the first runs", 5000, "pelavo.exe C:\\second.link", "C:\\second.link"},
        {"a path, during the first's wait", 2500, "pelavo.exe C:\\second.link", "C:\\second.link"},
        {"no path: nothing is loaded", 5000, "pelavo.exe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        int secondExit = -1;
        std::vector<std::string> queued;
        uint64_t took = UINT64_MAX;
        sim::At(c.at, [&] {
            sim::TraceCalls(true);
            uint64_t before = sim::Elapsed();
            secondExit = StartPelavo(c.line);
            took = sim::Elapsed() - before;
            queued = QueuedOpenLinks(1); // the sender is gone; its atom is not
        });
        sim::At(7000, [] { sim::TraceCalls(false); });
        QuitAt(8000);
        EXPECT_EQ(StartPelavo("pelavo.exe C:\\first.link"), 0);

        EXPECT_EQ(secondExit, 0);
        EXPECT_EQ(took, 0u) << "the start-up lock is free: the hand-off waits for nothing";
        EXPECT_EQ(Count(sim::CallTrace(), "RegisterClassA"), 0u) << "the second start made nothing";
        ASSERT_FALSE(queued.empty());
        EXPECT_EQ(queued.back(), c.path); // behind the own request, when that is still queued
        for (const sim::WindowRecord& r : sim::WindowLog())
            if (r.event == WindowEvent::Created) {
                EXPECT_EQ(sim::ProcessOf(r.window), 1u);
            }
        using E = WindowEvent;
        EXPECT_EQ(sim::EventsOf(MainWindow),
                  (std::vector<E>{E::Created, E::Shown, E::Activated, E::Painted, E::Minimised,
                                  E::Destroyed}));
        EXPECT_EQ(Delivered(WM_COMMAND, CmdOpenLink).size(), 2u);
        if (c.at > 3000) { // the trace then holds the hand-off's handling alone
            EXPECT_EQ(Count(sim::CallTrace(), "CreateFileA") > 0, *c.path != 0)
                << "loaded or skipped";
        }
        EXPECT_EQ(sim::LiveAtoms(), 0u);
        EXPECT_EQ(sim::OpenMutexHandles(), 0u);
    }
    simrun::ResetProgram();
}

size_t WindowsCreated() {
    size_t n = 0;
    for (const sim::WindowRecord& r : sim::WindowLog())
        n += r.event == WindowEvent::Created;
    return n;
}

// Two starts at once: the second comes between the first's search for a
// running copy and its window. The first holds the start-up lock across that
// stretch, so the second finds neither the lock free nor a window: it makes
// no window of its own and ends. One window, one copy, nothing left behind.
TEST(SingleInstance, AStartBetweenTheOthersSearchAndWindowMakesNoWindow) {
    for (const char* between : {"RegisterClassA", "LoadBitmapA", "CreateWindowExA"}) {
        SCOPED_TRACE(std::string("the second start as the first enters ") + between);
        FreshStart();
        int secondExit = -1;
        int ownerMeanwhile = -2;
        size_t atomsMeanwhile = 99;
        sim::BeforeCall(between, [&] {
            secondExit = StartPelavo("pelavo.exe C:\\second.link");
            ownerMeanwhile = sim::MutexOwner(StartUpMutexName);
            atomsMeanwhile = sim::LiveAtoms();
        });
        QuitAt(StartUpWaitMs + 10'000);
        EXPECT_EQ(StartPelavo("pelavo.exe C:\\first.link"), 0);

        EXPECT_EQ(secondExit, 0);
        EXPECT_EQ(ownerMeanwhile, 1) << "the first held the lock all along";
        EXPECT_EQ(atomsMeanwhile, 0u) << "the second posted nothing";
        EXPECT_EQ(WindowsCreated(), 1u);
        EXPECT_EQ(sim::ProcessOf(MainWindow), 1u);
        EXPECT_EQ(Delivered(WM_COMMAND, CmdOpenLink).size(), 1u);
        EXPECT_EQ(sim::MutexOwner(StartUpMutexName), -1);
        EXPECT_EQ(sim::OpenMutexHandles(), 0u);
        EXPECT_EQ(sim::LiveAtoms(), 0u);
    }
    simrun::ResetProgram();
}

// Starts that meet the lock in the hands of another program: one that hangs
// with it is waited for StartUpWaitMs and no more, and the start then ends
// having made nothing, or hands off to the window that the holder made
// meanwhile; one that ended holding it left it abandoned, and the start takes
// it and runs.
TEST(SingleInstance, ALockHeldTooLongIsWaitedForAndAnAbandonedOneTaken) {
    {
        SCOPED_TRACE("held by a copy that hangs");
        FreshStart();
        HANDLE held = CreateMutexA(nullptr, TRUE, StartUpMutexName); // the test process
        EXPECT_EQ(StartPelavo("pelavo.exe C:\\a.link"), 0);
        EXPECT_EQ(sim::Elapsed(), uint64_t{StartUpWaitMs});
        EXPECT_EQ(WindowsCreated(), 0u);
        EXPECT_EQ(sim::LiveAtoms(), 0u);
        EXPECT_EQ(sim::MutexOwner(StartUpMutexName), 0);
        CloseHandle(held);
    }
    {
        SCOPED_TRACE("held by a copy that has made its window and not yet let go");
        FreshStart();
        int secondExit = -1;
        uint64_t took = 0;
        std::vector<std::string> queued;
        sim::BeforeCall("ReleaseMutex", [&] {
            uint64_t before = sim::Elapsed();
            secondExit = StartPelavo("pelavo.exe C:\\second.link");
            took = sim::Elapsed() - before;
            queued = QueuedOpenLinks(1);
        });
        QuitAt(StartUpWaitMs + 10'000);
        EXPECT_EQ(StartPelavo("pelavo.exe C:\\first.link"), 0);
        EXPECT_EQ(secondExit, 0);
        EXPECT_EQ(took, uint64_t{StartUpWaitMs});
        EXPECT_EQ(queued, std::vector<std::string>{"C:\\second.link"})
            << "handed off after the wait";
        EXPECT_EQ(WindowsCreated(), 1u);
        EXPECT_EQ(sim::OpenMutexHandles(), 0u);
        EXPECT_EQ(sim::LiveAtoms(), 0u);
    }
    {
        SCOPED_TRACE("abandoned by a copy that ended holding it");
        FreshStart();
        HANDLE kept = CreateMutexA(nullptr, FALSE, StartUpMutexName); // keeps the name alive
        sim::StartProcess(
            [](HINSTANCE, HINSTANCE, LPSTR, int) {
                HANDLE mutex = CreateMutexA(nullptr, FALSE, StartUpMutexName);
                return static_cast<int>(WaitForSingleObject(mutex, 0));
            },
            "dies.exe");
        QuitAt(5000);
        EXPECT_EQ(StartPelavo("pelavo.exe C:\\a.link"), 0);
        EXPECT_EQ(WindowsCreated(), 1u);
        EXPECT_EQ(sim::MutexOwner(StartUpMutexName), -1) << "released once the window was made";
        CloseHandle(kept);
        EXPECT_EQ(sim::OpenMutexHandles(), 0u);
    }
    simrun::ResetProgram();
}

// Starts that cannot make their class or window end at once with 0; a start
// without its picture keeps the designed size and paints nothing.
TEST(FailedStart, EndsOrCarriesOnAsChosen) {
    struct Case {
        const char* name;
        const char* failing;
        bool runs;
    };
    const Case cases[] = {
        {"class registration fails", "RegisterClassA", false},
        {"the window cannot be created", "CreateWindowExA", false},
        {"the picture cannot be loaded", "LoadBitmapA", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        sim::FailCall(c.failing);
        RECT client{};
        sim::At(100, [&] { GetClientRect(MainWindow, &client); });
        QuitAt(200);
        EXPECT_EQ(StartPelavo("pelavo.exe C:\\a.link"), 0);

        EXPECT_EQ(sim::LiveBitmaps(), 0u);
        EXPECT_EQ(sim::OpenMutexHandles(), 0u);
        EXPECT_EQ(sim::MutexOwner(StartUpMutexName), -1);
        if (!c.runs) {
            EXPECT_EQ(sim::Elapsed(), 0u) << "no wait, no loop";
            EXPECT_TRUE(sim::WindowLog().empty());
            EXPECT_EQ(AppRegistry, nullptr);
            continue;
        }
        EXPECT_EQ(client.right, 432);
        EXPECT_EQ(client.bottom, 288);
        EXPECT_NE(FirstAt(MainWindow, WindowEvent::Painted), UINT64_MAX);
        EXPECT_TRUE(sim::Blits().empty());
    }
    simrun::ResetProgram();
}

} // namespace
