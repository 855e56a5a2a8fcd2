// Shared between simwin's windows, keyboard, drawing, clipboard and process
// files only.
#pragma once

#include <deque>
#include <string>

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

// user.cpp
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
