// simwin's windows as tests and tools see and steer them: the logs of what
// happened to each window and what reached its procedure, the queues, a
// window's state, and the user's actions on a window's frame and on the focus.
// The windows themselves are user.cpp's.
#include "simwin/internal_user.h"
#include "simwin/sim_keyboard.h"
#include "simwin/sim_window.h"

#include <algorithm>

namespace sim {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out an
// event added without a name. A value outside the enumeration falls through to "?".
const char* EventName(WindowEvent event) {
    switch (event) {
    case WindowEvent::Created:
        return "created";
    case WindowEvent::Shown:
        return "shown";
    case WindowEvent::Hidden:
        return "hidden";
    case WindowEvent::Activated:
        return "activated";
    case WindowEvent::Minimised:
        return "minimised";
    case WindowEvent::Restored:
        return "restored";
    case WindowEvent::Erased:
        return "erased";
    case WindowEvent::Painted:
        return "painted";
    case WindowEvent::Destroyed:
        return "destroyed";
    }
    return "?";
}

// Gives the live log, not a copy: events logged later show through the reference and may
// invalidate iterators into it.
const std::vector<WindowRecord>& WindowLog() {
    return detail::UserState().log;
}

// Matches on the handle alone, without asking whether the window still lives, so a destroyed
// window's history can still be read, in logged order.
std::vector<WindowEvent> EventsOf(HWND window) {
    std::vector<WindowEvent> events;
    for (const WindowRecord& r : detail::UserState().log)
        if (r.window == window) events.push_back(r.event);
    return events;
}

const std::vector<MessageRecord>& MessageLog() {
    return detail::UserState().messages;
}

// Copies the posted messages and leaves the queue as it was. An unknown process gives an empty
// list, and so does one with only a quit or a paint pending.
std::vector<MSG> QueuedMessages(unsigned process) {
    std::vector<MSG> queued;
    if (detail::Process* p = detail::FindProcess(process))
        for (const detail::Posted& posted : p->queue)
            queued.push_back(posted.msg);
    return queued;
}

// Can be true while QueuedMessages is empty, since a quit and a due paint are kept apart from the
// posted messages.
bool MessagesDue(unsigned process) {
    detail::Process* p = detail::FindProcess(process);
    if (!p) return false;
    return !p->queue.empty() || p->quit || detail::PaintDue(process);
}

uint64_t PeekCount() {
    return detail::UserState().peeks;
}

// For a handle with no live window the state stays zeroed, so test exists before trusting any
// other field.
WindowState Describe(HWND window) {
    WindowState state{};
    const detail::Window* w = detail::FindLiveWindow(window);
    if (!w) return state;
    state.exists = true;
    state.process = w->process;
    state.className = w->windowClass->name;
    state.title = w->title;
    state.style = w->style;
    state.exStyle = w->exStyle;
    state.rect = w->rect;
    state.visible = w->visible;
    state.iconic = w->iconic;
    state.windowClass = w->windowClass->settings;
    state.windowClass.lpszClassName = nullptr; // see className
    return state;
}

// The table can hold entries that are no longer alive, so its size would count too many.
size_t LiveWindows() {
    const auto& windows = detail::UserState().windows;
    return static_cast<size_t>(std::count_if(windows.begin(), windows.end(),
                                             [](const auto& entry) { return entry.second.alive; }));
}

HWND ActiveWindow() {
    return detail::UserState().active;
}

void SystemCommand(HWND window, WPARAM command) {
    detail::Post(window, WM_SYSCOMMAND, command, 0);
}

HWND FocusWindow() {
    return detail::UserState().focus;
}

// Writes the focus field and nothing else: no focus message is sent, nothing is logged, the handle
// is not checked and the active window stays as it was.
void SetFocusWindow(HWND window) {
    detail::UserState().focus = window;
}

} // namespace sim
