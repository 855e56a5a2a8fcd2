// Shared between simwin's windows, the tests' view of them, and the keyboard,
// drawing, clipboard and process files only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "simwin/sim_window.h"
#include "simwin/win_gdi.h"
#include "simwin/win_user.h"

namespace sim::detail {

// A key's new state, taken over by the keyboard when its message leaves the queue.
struct KeyChange {
    bool any = false;
    WORD key = 0;
    bool down = false;
};

struct Posted {
    MSG msg;
    KeyChange key;
};

struct Process {
    unsigned id = 0;
    HINSTANCE instance = nullptr;
    std::string commandLine;
    std::string argument; // what the entry received: the runtime's cut of commandLine
    std::deque<Posted> queue;
    bool quit = false;
    int quitCode = 0;
};

// process.cpp
Process& CurrentProcessRecord();
Process* FindProcess(unsigned id);
void SwitchProcess(unsigned id);
// The program's instance handles, which carry the resources of res/.
bool IsProgramInstance(HINSTANCE instance);
// Consumes one injected failure of function, if one is due.
bool CallFails(const char* function);
void ResetProcesses();

// user.cpp: the windows' state, kept by the window calls and read by the
// view of them window_view.cpp gives the tests.
struct WindowClass {
    unsigned process;
    std::string name;
    WNDCLASSA settings;
};

struct Window {
    unsigned process;
    const WindowClass* windowClass;
    std::string title;
    DWORD style, exStyle;
    RECT rect;
    bool alive = true, destroying = false;
    bool visible = false, iconic = false;
    bool needsPaint = false, needsErase = false;
    RECT invalid{};
};

struct User {
    std::deque<WindowClass> classes;
    std::map<uintptr_t, Window> windows; // by handle; handles grow, so this is creation order
    uintptr_t nextWindow = 0x00A00010;
    ATOM nextClassAtom = 0xC000;
    HWND active = nullptr;
    HWND focus = nullptr;
    std::vector<sim::WindowRecord> log;
    std::vector<sim::MessageRecord> messages;
    uint64_t peeks = 0;
};

User& UserState();
// The window's record while it lives; null for a destroyed or unknown handle.
Window* FindLiveWindow(HWND window);
// Whether one of the process's windows is owed a WM_PAINT.
bool PaintDue(unsigned process);
bool IsLiveWindow(HWND window);
unsigned WindowOwner(HWND window);
// Queues a message for the window's process (the current one for a null window).
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyChange key = {},
          bool front = false);
// A process ends: its windows vanish without messages and its queue is dropped.
void DropProcessWindows(unsigned process);

// keyboard.cpp
void ApplyKeyChange(const KeyChange& change);
void ResetKeyboard();

// gdi.cpp
HDC OpenPaintDC(HWND window);
void ClosePaintDC(HDC dc);

// clipboard.cpp
void CloseClipboardOf(unsigned process);

// Runs fn as process id (a window's owner, for a sent message), then switches back.
template <typename Fn> auto AsProcess(unsigned id, Fn fn) {
    unsigned previous = CurrentProcessRecord().id;
    SwitchProcess(id);
    struct Restore {
        unsigned id;
        ~Restore() { SwitchProcess(id); }
    } restore{previous};
    return fn();
}

} // namespace sim::detail
