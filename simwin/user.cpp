// simwin: window classes, top-level windows, the per-process message queue and
// the default handling of the messages the product leaves to the platform.
// Everything that happens to a window and every message a window procedure
// receives is logged, in order, with the virtual time; window_view.cpp
// gives the tests those logs and the windows' state.
#include "simwin/internal.h"
#include "simwin/internal_user.h"
#include "simwin/sim_clock.h"
#include "simwin/sim_keyboard.h"
#include "simwin/sim_process.h"
#include "simwin/sim_window.h"

#include <algorithm>

namespace {

using sim::WindowEvent;
using sim::detail::KeyChange;
using sim::detail::User;
using sim::detail::Window;
using sim::detail::WindowClass;

// One record serves every simulated process: windows, classes, both logs, the active and focused
// window and the handle counters. Each window keeps a pointer to its entry in user.classes, so
// those entries must not move while further classes are registered.
User user;

// Frame metrics of the classic look, in pixels.
constexpr LONG kBorder = 1;      // a thin border (WS_BORDER alone)
constexpr LONG kDialogFrame = 3; // WS_DLGFRAME, and so WS_CAPTION
constexpr LONG kSizingFrame = 4; // WS_THICKFRAME
constexpr LONG kCaption = 19;    // title bar, its bottom line included
constexpr LONG kMenuBar = 19;
constexpr uintptr_t kThreadOnly = static_cast<uintptr_t>(-1); // the hwnd filter for thread messages

// Folds only ASCII letters. "Edit" equals "EDIT", while "Ed" against "Edit" stops at index 2,
// where the terminator meets 'i', so neither string is read past its end.
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// An atom passed in place of a name has only its low 16 bits set and must not be read as text. A
// null pointer also counts as an atom here.
bool IsAtomName(LPCSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// Destroyed windows stay in the map with alive false, so a stale handle and an unknown one both
// come back as null.
Window* Find(HWND window) {
    auto it = user.windows.find(reinterpret_cast<uintptr_t>(window));
    return it == user.windows.end() || !it->second.alive ? nullptr : &it->second;
}

void Log(HWND window, WindowEvent event, RECT area = {}) {
    user.log.push_back({sim::Elapsed(), window, event, area});
}

// Classes are private to a process. An atom is compared with the pointer field itself, because
// RegisterClassA stores the atom there; a text name is compared with the saved copy, ignoring
// case.
const WindowClass* FindClass(unsigned process, LPCSTR name) {
    for (const WindowClass& c : user.classes) {
        if (c.process != process) continue;
        if (IsAtomName(name) ? name == c.settings.lpszClassName : SameName(c.name.c_str(), name))
            return &c;
    }
    return nullptr;
}

// The result holds offsets to add to a client rectangle, so left and top are negative. WS_CAPTION
// with a menu gives an edge of 3 and a top of -3 - 19 - 19 = -41, thus {-3, -41, 3, 3}.
RECT FrameInsets(DWORD style, bool menu) {
    RECT frame{0, 0, 0, 0};
    LONG edge = 0;
    if (style & WS_DLGFRAME)
        edge = kDialogFrame;
    else if (style & WS_THICKFRAME)
        edge = kSizingFrame;
    else if (style & WS_BORDER)
        edge = kBorder;
    frame.left = -edge;
    frame.top = -edge;
    frame.right = edge;
    frame.bottom = edge;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. The whole mask is compared
    // because one of them alone brings no title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) frame.top -= kCaption;
    if (menu) frame.top -= kMenuBar;
    return frame;
}

// Undoes AdjustWindowRect: an outer size of 106 x 144 with WS_CAPTION and a class menu loses 6 and
// 44, leaving 100 x 100. A window smaller than its frame gets a size of zero, not a negative one.
RECT ClientArea(const Window& w) {
    if (w.iconic) return RECT{0, 0, 0, 0};
    RECT frame = FrameInsets(w.style, w.windowClass->settings.lpszMenuName != nullptr);
    LONG width = (w.rect.right - w.rect.left) - (frame.right - frame.left);
    LONG height = (w.rect.bottom - w.rect.top) - (frame.bottom - frame.top);
    return RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

// An empty rectangle adds nothing. Without these tests the cleared {0, 0, 0, 0} would stretch
// every update area to the origin.
RECT Union(const RECT& a, const RECT& b) {
    if (a.right <= a.left || a.bottom <= a.top) return b;
    if (b.right <= b.left || b.bottom <= b.top) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Clip(const RECT& a, const RECT& to) {
    RECT r{std::max(a.left, to.left), std::max(a.top, to.top), std::min(a.right, to.right),
           std::min(a.bottom, to.bottom)};
    // Rectangles that do not meet would come out inverted. Clipping {50, 50, 60, 60} to {0, 0, 40,
    // 40} gives left 50 and right 40; right is raised to 50, an empty result that Union ignores.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Requests pile up until BeginPaint clears them: the area grows to the bounding box of all of
// them, and one request to erase is enough to keep needsErase set. A null area means the whole
// client area.
void Invalidate(Window& w, const RECT* area, bool erase) {
    RECT client = ClientArea(w);
    w.invalid = Union(w.invalid, area ? Clip(*area, client) : client);
    w.needsPaint = true;
    w.needsErase = w.needsErase || erase;
}

// Hands a message to the window's procedure as the window's own process.
LRESULT Deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool sent) {
    Window* w = Find(handle);
    if (!w) return 0;
    // Logged before the call, so messages that the procedure sends in turn come after this one in
    // the log.
    user.messages.push_back({sim::Elapsed(), handle, message, wParam, lParam, sent});
    WNDPROC proc = w->windowClass->settings.lpfnWndProc;
    return sim::detail::AsProcess(w->process,
                                  [&] { return proc(handle, message, wParam, lParam); });
}

// Takes a window's posted messages off its queue; their key changes still count.
void DropQueued(unsigned process, HWND window) {
    sim::detail::Process* p = sim::detail::FindProcess(process);
    if (!p) return;
    auto& queue = p->queue;
    for (auto it = queue.begin(); it != queue.end();) {
        // A null window matches every entry, which empties the whole queue.
        if (window && it->msg.hwnd != window) {
            ++it;
            continue;
        }
        sim::detail::ApplyKeyChange(it->key);
        it = queue.erase(it);
    }
}

void Forget(HWND handle) {
    if (user.active == handle) user.active = nullptr;
    if (user.focus == handle) user.focus = nullptr;
}

// Showing a visible window does nothing, so Shown is logged only on a real change. A window that
// becomes visible needs all of its client area erased and painted.
void Show(HWND handle, Window& w) {
    if (w.visible) return;
    w.visible = true;
    Log(handle, WindowEvent::Shown);
    Invalidate(w, nullptr, true);
}

// Activation moves the keyboard focus along with it. It is only recorded and logged; no activation
// message reaches the window procedure.
void Activate(HWND handle) {
    if (user.active == handle) return;
    user.active = handle;
    user.focus = handle;
    Log(handle, WindowEvent::Activated);
}

void Minimise(HWND handle, Window& w, bool activate) {
    if (!w.iconic) {
        w.iconic = true;
        Log(handle, WindowEvent::Minimised);
    }
    if (activate)
        Activate(handle);
    else if (user.active == handle)
        user.active = nullptr; // activation moves on
}

void Restore(HWND handle, Window& w) {
    if (!w.iconic) return;
    // Must be cleared before Invalidate, because ClientArea reports an empty rectangle for a
    // minimised window and the update area would come out empty.
    w.iconic = false;
    Log(handle, WindowEvent::Restored);
    Invalidate(w, nullptr, true);
}

BOOL ShowInternal(HWND handle, int command) {
    Window* w = Find(handle);
    if (!w) return FALSE;
    // Taken before the switch changes it: the result tells whether the window was visible before,
    // not whether the call worked.
    BOOL wasVisible = w->visible;
    switch (command) {
    case SW_HIDE:
        if (w->visible) {
            w->visible = false;
            Log(handle, WindowEvent::Hidden);
        }
        if (user.active == handle) user.active = nullptr;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // A hidden window is made visible first, so it ends up both visible and iconic, and the
        // log reads Shown, then Minimised. Only SW_SHOWMINIMIZED leaves it active.
        Show(handle, *w);
        Minimise(handle, *w, command == SW_SHOWMINIMIZED);
        break;
    case SW_SHOW:
        Show(handle, *w);
        Activate(handle);
        break;
    // Unlike SW_SHOWNOACTIVATE, this leaves a minimised window minimised. Neither of them changes
    // the activation.
    case SW_SHOWNA:
        Show(handle, *w);
        break;
    case SW_SHOWNOACTIVATE:
        Show(handle, *w);
        Restore(handle, *w);
        break;
    default: // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT, SW_SHOWMAXIMIZED
        Show(handle, *w);
        Restore(handle, *w);
        Activate(handle);
        break;
    }
    return wasVisible;
}

BOOL DestroyInternal(HWND handle) {
    Window* w = Find(handle);
    if (!w) return FALSE;
    // The platform lets only the owner destroy a window.
    if (w->process != sim::CurrentProcess()) return FALSE;
    // A procedure may call DestroyWindow again while it handles WM_DESTROY. The second call
    // succeeds at once, so the messages are not sent twice.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // The window is still alive during both messages, so its procedure can go on using the handle.
    Deliver(handle, WM_DESTROY, 0, 0, true);
    Deliver(handle, WM_NCDESTROY, 0, 0, true);
    w = &user.windows.at(reinterpret_cast<uintptr_t>(handle));
    // Set before the queue is emptied: from here on Post refuses the window, so no new message for
    // it can follow the dropped ones.
    w->alive = false;
    Log(handle, WindowEvent::Destroyed);
    DropQueued(w->process, handle);
    Forget(handle);
    return TRUE;
}

bool Matches(const MSG& msg, HWND filter, UINT low, UINT high) {
    if (reinterpret_cast<uintptr_t>(filter) == kThreadOnly) {
        if (msg.hwnd) return false;
    } else if (filter && msg.hwnd != filter) {
        return false;
    }
    // Two zeros mean no range at all; otherwise both ends are included, so 0x100 to 0x100 lets
    // through just message 0x100.
    return (low == 0 && high == 0) || (msg.message >= low && msg.message <= high);
}

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = sim::TickCount();
    return msg;
}

// Takes the first match in queue order and leaves skipped messages in their places. A look without
// removal changes neither the queue nor the key state.
bool TakePosted(sim::detail::Process& p, LPMSG out, HWND filter, UINT low, UINT high, bool remove) {
    for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
        if (!Matches(it->msg, filter, low, high)) continue;
        *out = it->msg;
        if (remove) {
            // Copied out first, since erase invalidates the iterator. The key changes state only
            // now, so the program sees it go down or up in step with the messages it takes.
            KeyChange key = it->key;
            p.queue.erase(it);
            sim::detail::ApplyKeyChange(key);
        }
        return true;
    }
    return false;
}

// The quit request comes once the posted messages are gone; it has no window.
bool TakeQuit(sim::detail::Process& p, LPMSG out, HWND filter, UINT low, UINT high, bool remove) {
    MSG quit = Message(nullptr, WM_QUIT, static_cast<WPARAM>(p.quitCode), 0);
    if (!p.quit || !Matches(quit, filter, low, high)) return false;
    *out = quit;
    // One request yields one WM_QUIT. Without removal it stays pending and is reported again by
    // the next look.
    if (remove) p.quit = false;
    return true;
}

// WM_PAINT is made, not queued: it stays due until the window is painted.
bool TakePaint(unsigned process, LPMSG out, HWND filter, UINT low, UINT high) {
    for (auto& [handle, w] : user.windows) {
        // A hidden or minimised window keeps its needsPaint mark but gets no WM_PAINT until it can
        // be seen.
        if (!w.alive || w.process != process || !w.visible || w.iconic || !w.needsPaint) continue;
        MSG paint = Message(reinterpret_cast<HWND>(handle), WM_PAINT, 0, 0);
        if (!Matches(paint, filter, low, high)) continue;
        *out = paint;
        return true;
    }
    return false;
}

LRESULT DefaultSysCommand(HWND window, WPARAM command) {
    // The platform uses the low four bits of the command for itself, so they are masked off:
    // 0xF063 is handled as 0xF060, SC_CLOSE.
    switch (command & 0xFFF0) {
    case SC_MINIMIZE:
        ShowInternal(window, SW_MINIMIZE);
        break;
    case SC_RESTORE:
        ShowInternal(window, SW_RESTORE);
        break;
    case SC_CLOSE:
        // Only asks: the window goes if its procedure passes WM_CLOSE on to DefWindowProcA, and
        // stays if the procedure handles the message without destroying it.
        Deliver(window, WM_CLOSE, 0, 0, true);
        break;
    default:
        break; // moving, sizing and the keyboard menu are not simulated
    }
    return 0;
}

// Erasing fills the update area with the class brush; logged so that a test
// sees whether the background ever showed.
LRESULT DefaultErase(HWND window) {
    Window* w = Find(window);
    // With no class brush the answer is 0, which BeginPaint passes on to the program as a set
    // fErase.
    if (!w || !w->windowClass->settings.hbrBackground) return 0;
    Log(window, WindowEvent::Erased, ClientArea(*w));
    return 1;
}

} // namespace

// The name must be real, non-empty text and new to this process; another process may register the
// same one. Returns 0 on failure, and a call made to fail is still counted.
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    sim::detail::CountCall("RegisterClassA");
    if (sim::detail::CallFails("RegisterClassA")) return 0;
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName) return 0;
    if (IsAtomName(windowClass->lpszClassName) || !*windowClass->lpszClassName) return 0;
    unsigned process = sim::CurrentProcess();
    if (FindClass(process, windowClass->lpszClassName))
        return 0; // the name is taken in this process
    WindowClass& c =
        user.classes.emplace_back(WindowClass{process, windowClass->lpszClassName, *windowClass});
    ATOM atom = user.nextClassAtom++;
    // Replaces the caller's pointer, whose buffer need not outlive the call. The text lives on in
    // c.name, and lookups by atom compare against this field.
    c.settings.lpszClassName = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom));
    c.settings.lpszMenuName = nullptr;
    // Only the presence of a menu matters, as ClientArea tests for null. A fixed string stands for
    // whatever name or resource number the caller gave.
    if (windowClass->lpszMenuName) c.settings.lpszMenuName = "menu";
    return atom;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    sim::detail::CountCall("CreateWindowExA");
    if (sim::detail::CallFails("CreateWindowExA") || !className) return nullptr;
    const WindowClass* windowClass = FindClass(sim::CurrentProcess(), className);
    if (!windowClass) return nullptr;
    // The default value in x or width covers its partner too: y and height are then ignored, and
    // the window starts at the origin or with no size.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    HWND handle = reinterpret_cast<HWND>(user.nextWindow);
    // Handles only move forward and dead records stay in the map, so until a reset an old handle
    // cannot come to mean a newer window.
    user.nextWindow += 0x10;
    Window w{sim::CurrentProcess(),      windowClass, windowName ? windowName : "",
             style & ~DWORD(WS_VISIBLE), exStyle,     RECT{x, y, x + width, y + height}};
    // Must be in the map before the creation messages, since Deliver finds the window and its
    // procedure through the handle.
    user.windows.emplace(reinterpret_cast<uintptr_t>(handle), w);
    Log(handle, WindowEvent::Created);

    // Lives on the stack for the two creation messages only. The message log keeps its address in
    // lParam, which must not be followed afterwards.
    CREATESTRUCTA create{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    LPARAM created = reinterpret_cast<LPARAM>(&create);
    // The procedure can refuse the window by returning 0 from WM_NCCREATE or -1 from WM_CREATE.
    // After a refused WM_NCCREATE, WM_CREATE is not sent.
    if (!Deliver(handle, WM_NCCREATE, 0, created, true) ||
        Deliver(handle, WM_CREATE, 0, created, true) == -1) {
        DestroyInternal(handle);
        return nullptr;
    }
    // The window is shown only after both creation messages, so Shown follows Created in the log
    // and the procedure has set itself up before any paint is due.
    if (style & WS_VISIBLE) ShowInternal(handle, SW_SHOW);
    return handle;
}

// Counts direct calls only; closing through WM_CLOSE and a refused creation go straight to
// DestroyInternal.
BOOL DestroyWindow(HWND window) {
    sim::detail::CountCall("DestroyWindow");
    return DestroyInternal(window);
}

BOOL ShowWindow(HWND window, int command) {
    sim::detail::CountCall("ShowWindow");
    return ShowInternal(window, command);
}

BOOL UpdateWindow(HWND window) {
    sim::detail::CountCall("UpdateWindow");
    Window* w = Find(window);
    if (!w) return FALSE;
    // Calls the procedure directly, so the paint is handled before this returns and does not wait
    // behind posted messages. With nothing to paint, no message is sent.
    if (w->visible && !w->iconic && w->needsPaint) Deliver(window, WM_PAINT, 0, 0, true);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    sim::detail::CountCall("InvalidateRect");
    Window* w = Find(window);
    if (!w) return FALSE;
    Invalidate(*w, rect, erase != FALSE);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    sim::detail::CountCall("IsWindow");
    return Find(window) != nullptr;
}

// A minimised window still counts as visible; IsIconic tells the two apart.
BOOL IsWindowVisible(HWND window) {
    sim::detail::CountCall("IsWindowVisible");
    Window* w = Find(window);
    return w && w->visible;
}

BOOL IsIconic(HWND window) {
    sim::detail::CountCall("IsIconic");
    Window* w = Find(window);
    return w && w->iconic;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    sim::detail::CountCall("GetClientRect");
    Window* w = Find(window);
    if (!w || !rect) return FALSE;
    *rect = ClientArea(*w);
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    sim::detail::CountCall("GetWindowRect");
    Window* w = Find(window);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

// A client area of {0, 0, 640, 480} with WS_CAPTION and no menu becomes {-3, -22, 643, 483}, an
// outer size of 646 x 505.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    sim::detail::CountCall("AdjustWindowRect");
    if (!rect) return FALSE;
    RECT frame = FrameInsets(style, menu != FALSE);
    rect->left += frame.left;
    rect->top += frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

// Searches the windows of all processes, hidden ones included, which lets a second copy of a
// program find the first. A null argument matches anything.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    sim::detail::CountCall("FindWindowA");
    for (auto& [handle, w] : user.windows) {
        if (!w.alive) continue;
        if (className &&
            (IsAtomName(className) ? className != w.windowClass->settings.lpszClassName
                                   : !SameName(className, w.windowClass->name.c_str())))
            continue;
        if (windowName && !SameName(windowName, w.title.c_str())) continue;
        return reinterpret_cast<HWND>(handle);
    }
    return nullptr;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    sim::detail::CountCall("PostMessageA");
    return sim::detail::Post(window, message, wParam, lParam);
}

// Runs the procedure at once, past the queue, and as the process that owns the window even when
// another one is calling.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    sim::detail::CountCall("SendMessageA");
    return Deliver(window, message, wParam, lParam, true);
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    sim::detail::CountCall("PeekMessageA");
    ++user.peeks;
    // Comes before the queue is read, so that a message posted by a scheduled event can be
    // returned by this same call. Time advances even when the message pointer is null.
    sim::Tick();            // may run scheduled events, a nested process among them
    sim::detail::PollMci(); // a play heard out posts its notification
    if (!message) return FALSE;
    sim::detail::Process& p = sim::detail::CurrentProcessRecord();
    bool take = (remove & PM_REMOVE) != 0;
    // The order sets the priority: posted messages, then the quit request, then paints. A step is
    // tried only if those before it found nothing.
    return TakePosted(p, message, window, filterMin, filterMax, take) ||
           TakeQuit(p, message, window, filterMin, filterMax, take) ||
           TakePaint(p.id, message, window, filterMin, filterMax);
}

LRESULT DispatchMessageA(const MSG* message) {
    sim::detail::CountCall("DispatchMessageA");
    // A message without a window has no procedure to go to; the program's loop has to handle it
    // itself.
    if (!message || !message->hwnd) return 0;
    return Deliver(message->hwnd, message->message, message->wParam, message->lParam, false);
}

void PostQuitMessage(int exitCode) {
    sim::detail::CountCall("PostQuitMessage");
    sim::detail::Process& p = sim::detail::CurrentProcessRecord();
    // Sets a flag and queues nothing, so messages already posted are still delivered first. A
    // second call before the request is taken just replaces the exit code.
    p.quit = true;
    p.quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    sim::detail::CountCall("DefWindowProcA");
    switch (message) {
    case WM_NCCREATE:
        // A zero here would make CreateWindowExA give up the window.
        return TRUE;
    case WM_CLOSE:
        DestroyInternal(window);
        return 0;
    case WM_SYSCOMMAND:
        return DefaultSysCommand(window, wParam);
    case WM_SYSKEYDOWN:
        // Alt+F4 (bit 29: Alt was down) closes as the system menu's Close does.
        if (wParam == VK_F4 && (lParam & (LPARAM(1) << 29)))
            sim::detail::Post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_ERASEBKGND:
        return DefaultErase(window);
    // The pair of calls marks the window as painted even though nothing is drawn. Without it
    // TakePaint would report the same window for ever.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return 0;
    }
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    sim::detail::CountCall("BeginPaint");
    Window* w = Find(window);
    if (!w || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    paint->hdc = sim::detail::OpenPaintDC(window);
    paint->rcPaint = w->invalid;
    bool erase = w->needsErase;
    // Cleared before the erase message goes out, so an area that the procedure invalidates while
    // erasing stays due for the next paint.
    w->needsPaint = w->needsErase = false;
    w->invalid = RECT{};
    // The background is erased inside BeginPaint; fErase tells whether it still needs it.
    if (erase)
        paint->fErase =
            Deliver(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0, true) == 0;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    sim::detail::CountCall("EndPaint");
    if (!paint) return FALSE;
    sim::detail::ClosePaintDC(paint->hdc);
    // The procedure may have destroyed the window while painting. The device context is closed in
    // any case, but only a live window logs Painted.
    if (Find(window)) Log(window, WindowEvent::Painted, paint->rcPaint);
    return TRUE;
}

namespace sim::detail {

User& UserState() {
    return user;
}

Window* FindLiveWindow(HWND window) {
    return Find(window);
}

// A mere probe: the message is thrown away, and since TakePaint clears nothing, the paint stays
// due.
bool PaintDue(unsigned process) {
    MSG message;
    return TakePaint(process, &message, nullptr, 0, 0);
}

bool IsLiveWindow(HWND window) {
    return Find(window) != nullptr;
}

// Reads the map directly, so a destroyed window still names its process. An unknown handle gives
// 0, which is also the number of the test itself.
unsigned WindowOwner(HWND window) {
    auto it = user.windows.find(reinterpret_cast<uintptr_t>(window));
    return it == user.windows.end() ? 0 : it->second.process;
}

// A null window puts the message on the current process's own queue. The key change travels with
// the message and takes effect when that is removed or dropped. Returns false if the window is
// dead or its process has no record.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyChange key, bool front) {
    Process* target = nullptr;
    if (!window)
        target = &CurrentProcessRecord();
    else if (Window* w = Find(window))
        target = FindProcess(w->process);
    if (!target) return false;
    Posted posted{Message(window, message, wParam, lParam), key};
    if (front)
        target->queue.push_front(posted);
    else
        target->queue.push_back(posted);
    return true;
}

// Unlike DestroyInternal, this logs no Destroyed event. Emptying the queue still applies the key
// changes waiting in it, so no key is left stuck.
void DropProcessWindows(unsigned process) {
    for (auto& [handle, w] : user.windows) {
        if (!w.alive || w.process != process) continue;
        w.alive = false;
        Forget(reinterpret_cast<HWND>(handle));
    }
    DropQueued(process, nullptr);
}

void ResetUser() {
    // Assigned in place, so a reference from UserState stays valid, but pointers to single windows
    // or classes do not. Handles and atoms start over, so old ones may name new windows.
    user = User{};
    ResetProcesses();
    ResetKeyboard();
}

} // namespace sim::detail
