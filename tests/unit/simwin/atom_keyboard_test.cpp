// The parts of simwin whose behaviour the product's own tests lean on: the
// shared atom table's limits, and a key state that follows the queue.
#include "simwin/sim.h"
#include "simwin/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row starts from an empty table, adds one string and, where an atom is expected, reads the
// name back through it. The second half follows one entry through two adds and two deletes.
TEST(AtomTable, NamesUpTo255CharactersCaseBlindRefCounted) {
    struct Case {
        const char* name;
        std::string text;
        bool made;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"one character", "a", true},
        {"255 characters", std::string(255, 'x'), true},
        {"256 characters", std::string(256, 'x'), false},
        {"a path with blanks and quotes", "\"C:\\my file.link\"  ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        ATOM atom = GlobalAddAtomA(c.text.c_str());
        EXPECT_EQ(atom != 0, c.made);
        if (!c.made) continue;
        // String atoms lie in 0xC000 to 0xFFFF; lower values are integer atoms, which hold no
        // table entry.
        EXPECT_GE(atom, 0xC000);
        // 255 characters plus the terminator fill this exactly. The returned length leaves the
        // terminator out, so the longest row expects 255.
        char name[256] = {};
        EXPECT_EQ(GlobalGetAtomNameA(atom, name, sizeof name), c.text.size());
        EXPECT_EQ(std::string(name), c.text);
    }

    sim::Reset();
    ATOM first = GlobalAddAtomA("C:\\A.link");
    EXPECT_EQ(GlobalAddAtomA("c:\\a.LINK"), first); // one entry, two references
    EXPECT_EQ(sim::AtomReferences(first), 2u);
    EXPECT_EQ(sim::AtomName(first), "C:\\A.link");
    // Zero means success here. Two adds need two deletes: the entry goes only with the second, and
    // its atom then finds no name.
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(sim::LiveAtoms(), 0u);
    char name[256];
    EXPECT_EQ(GlobalGetAtomNameA(first, name, sizeof name), 0u);
    EXPECT_EQ(GlobalGetAtomNameA(0, name, sizeof name), 0u);
    sim::Reset();
}

TEST(AtomTable, OutlivesTheProcessThatAddedIt) {
    sim::Reset();
    // Static, so that the lambda can set it without a capture and still convert to a plain
    // function pointer.
    static ATOM added;
    EXPECT_EQ(sim::StartProcess(
                  [](HINSTANCE, HINSTANCE, LPSTR text, int) {
                      added = GlobalAddAtomA(text);
                      return 0;
                  },
                  "sender.exe C:\\a.link"),
              0);
    EXPECT_EQ(sim::AtomName(added), "C:\\a.link");
    sim::Reset();
}

std::vector<std::string> seen;

LRESULT CALLBACK RecordControl(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
        // The high bit of the state says the key is down; the low bit is only its toggle.
        bool down = (static_cast<WORD>(GetKeyState(VK_CONTROL)) & 0x8000) != 0;
        seen.push_back(std::string(message == WM_KEYDOWN ? "down " : "up ") +
                       static_cast<char>(wParam) + (down ? " ctrl" : ""));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// PressKey queues the whole press at once; each handler still sees Control as
// it was when its own key message was made.
TEST(Keyboard, KeyStateFollowsTheMessagesTaken) {
    sim::Reset();
    seen.clear();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordControl;
    windowClass.lpszClassName = "keys";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window =
        CreateWindowExA(0, "keys", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOW);
    sim::PressKey('C', sim::kControl);
    EXPECT_FALSE(sim::KeyDown(VK_CONTROL)); // nothing taken yet
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    // VK_CONTROL is 0x11, hence the \x11. Control's own press already counts it as down, and its
    // own release already counts it as up, so the last entry alone lacks "ctrl".
    EXPECT_EQ(seen,
              (std::vector<std::string>{"down \x11 ctrl", "down C ctrl", "up C ctrl", "up \x11"}));
    sim::Reset();
}

} // namespace
