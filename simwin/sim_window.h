// Control of simwin's windows: what happened to them, what reached their
// window procedures, and what the user does with the mouse on the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simwin/win_user.h"

namespace sim {

enum class WindowEvent {
    Created,
    Shown,
    Hidden,
    Activated,
    Minimised,
    Restored,
    Erased,
    Painted,
    Destroyed
};
const char* EventName(WindowEvent event);

struct WindowRecord {
    uint64_t at; // sim::Elapsed() when it happened
    HWND window;
    WindowEvent event;
    RECT area; // Erased: the rectangle filled with the class brush; Painted: the paint rectangle
};

// Everything that happened to any window, in order.
const std::vector<WindowRecord>& WindowLog();
// The events of one window, in order.
std::vector<WindowEvent> EventsOf(HWND window);

struct MessageRecord {
    uint64_t at;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool sent; // true: SendMessageA or the system called the procedure; false: dispatched from the
               // queue
};

// Every message handed to a window procedure, in order.
const std::vector<MessageRecord>& MessageLog();
// Messages posted to the process's queue and not yet taken off it.
std::vector<MSG> QueuedMessages(unsigned process);
// Whether PeekMessageA has anything for the process now: a posted message,
// the quit request or a paint.
bool MessagesDue(unsigned process);
// How many times PeekMessageA was called since Reset: a main loop's passes.
uint64_t PeekCount();

struct WindowState {
    bool exists;
    unsigned process;
    std::string className;
    std::string title;
    DWORD style;
    DWORD exStyle;
    RECT rect; // outer rectangle, screen coordinates
    bool visible;
    bool iconic;
    WNDCLASSA windowClass; // as registered; lpszClassName points into className
};

WindowState Describe(HWND window);
size_t LiveWindows();
// The window the last activation went to (null when none is left).
HWND ActiveWindow();

// The user picks a command of the window's system menu or frame (SC_MINIMIZE,
// SC_RESTORE, SC_CLOSE, ...): WM_SYSCOMMAND is posted to the window.
void SystemCommand(HWND window, WPARAM command);

} // namespace sim
