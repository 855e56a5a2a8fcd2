// Test helper: looks at the system from inside Wine, where the X side cannot
// see (minimised state, window classes, the global atom table), and plays the
// other programs a test needs. One verb per run; results on stdout as
// "key value" lines.
//   probe state [CLASS]   the first top-level window of CLASS
//   probe atom NAME       whether a global atom named NAME exists
//   probe watch MS [CLASS]  tick counts of the window becoming visible and
//                         iconic, watching at most MS after it became visible
//   probe listen MS       stand in for a running copy: a hidden window of class
//                         "Ostrine Pelavo" that reports the first WM_COMMAND
//   probe cover MS        lay a magenta topmost window over (0,0) for MS
//   probe hold MS         keep the clipboard open for MS, as a busy program would
//   probe setclip TEXT    put TEXT on the clipboard
//   probe clipseq         the clipboard's sequence number: it steps on every
//                         change, so a test can count copies without waiting
//   probe show CMD [CLASS]  ShowWindow(CMD) on the window, as a user would
//                         minimise (6) or restore (9) it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kDefaultClass[] = "Ostrine Pelavo";

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

const char* ClassArg(int argc, char** argv, int index) {
    return argc > index ? argv[index] : kDefaultClass;
}

struct CountRequest {
    const char* className;
    int count;
};

BOOL CALLBACK CountOne(HWND window, LPARAM param) {
    auto* request = reinterpret_cast<CountRequest*>(param);
    char name[256];
    if (GetClassNameA(window, name, sizeof name) && std::strcmp(name, request->className) == 0)
        ++request->count;
    return TRUE;
}

int State(const char* className) {
    CountRequest request = {className, 0};
    EnumWindows(CountOne, reinterpret_cast<LPARAM>(&request));
    Say("count %d\n", request.count);
    HWND window = FindWindowA(className, nullptr);
    if (!window) return 2;
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    Say("title %s\n", title);
    Say("style 0x%08lx\n", static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)));
    Say("visible %d\niconic %d\n", IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0);
    Say("window %ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
    Say("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
    Say("origin %ld %ld\n", origin.x, origin.y);
    return 0;
}

int Atom(const char* name) {
    Say("atom %d\n", GlobalFindAtomA(name) ? 1 : 0);
    return 0;
}

// Polls every millisecond; the tick counts share the clock pelavo.exe's
// start-up wait reads, so their differences need no allowance for Wine's
// start-up.
int Watch(DWORD limit, const char* className) {
    Say("ready\n");
    DWORD start = GetTickCount();
    DWORD shown = 0;
    bool seen = false;
    for (;;) {
        HWND window = FindWindowA(className, nullptr);
        DWORD now = GetTickCount();
        if (!seen && window && IsWindowVisible(window) && !IsIconic(window)) {
            seen = true;
            shown = now;
            Say("visible %lu\n", static_cast<unsigned long>(now));
        }
        if (seen && (!window || IsIconic(window))) {
            Say("%s %lu\n", window ? "iconic" : "gone", static_cast<unsigned long>(now));
            return 0;
        }
        if (seen && now - shown >= limit) {
            Say("still %lu\n", static_cast<unsigned long>(now));
            return 0;
        }
        if (!seen && now - start >= 30000) return 2;
        Sleep(1);
    }
}

void SayCommand(WPARAM w, LPARAM l) {
    char name[256] = "";
    UINT length = GlobalGetAtomNameA(static_cast<ATOM>(LOWORD(l)), name, sizeof name);
    Say("command %lu %lu\nnamelen %u\nname ", static_cast<unsigned long>(w),
        static_cast<unsigned long>(l), length);
    for (UINT i = 0; i < length; ++i)
        Say("%02x", static_cast<unsigned char>(name[i]));
    Say("\n");
    if (LOWORD(l)) GlobalDeleteAtom(static_cast<ATOM>(LOWORD(l)));
}

LRESULT CALLBACK ListenProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != WM_COMMAND) return DefWindowProcA(window, message, w, l);
    SayCommand(w, l);
    PostQuitMessage(0);
    return 0;
}

// Runs the window's messages until the thread's quit message or the deadline.
bool PumpUntil(DWORD deadline) {
    MSG msg;
    while (static_cast<LONG>(deadline - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return true;
            DispatchMessageA(&msg);
        }
        Sleep(1);
    }
    return false;
}

HWND MakeWindow(const char* className, WNDPROC proc, HBRUSH brush, DWORD exStyle, DWORD style,
                int width, int height) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = brush;
    wc.lpszClassName = className;
    if (!RegisterClassA(&wc)) return nullptr;
    return CreateWindowExA(exStyle, className, className, style, 0, 0, width, height, nullptr,
                           nullptr, wc.hInstance, nullptr);
}

int Listen(DWORD limit) {
    HWND window = MakeWindow(kDefaultClass, ListenProc, nullptr, 0, WS_POPUP, 10, 10);
    if (!window) return 3;
    Say("ready\n");
    return PumpUntil(GetTickCount() + limit) ? 0 : 2;
}

int Cover(DWORD hold) {
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    HWND window = MakeWindow("Pelavo Probe Cover", DefWindowProcA, magenta,
                             WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_POPUP, 500, 400);
    if (!window) return 3;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    PumpUntil(GetTickCount() + hold);
    Say("uncovering\n");
    DestroyWindow(window);
    PumpUntil(GetTickCount() + 50);
    return 0;
}

int Hold(DWORD hold) {
    if (!OpenClipboard(nullptr)) return 3;
    Say("holding\n");
    Sleep(hold);
    CloseClipboard();
    return 0;
}

int SetClip(const char* text) {
    SIZE_T size = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return 3;
    std::memcpy(GlobalLock(block), text, size);
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return 3;
    }
    EmptyClipboard();
    bool set = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    return set ? 0 : 3;
}

int ClipSeq() {
    Say("clipseq %lu\n", static_cast<unsigned long>(GetClipboardSequenceNumber()));
    return 0;
}

int Show(int command, const char* className) {
    HWND window = FindWindowA(className, nullptr);
    if (!window) return 2;
    ShowWindow(window, command);
    Say("iconic %d\n", IsIconic(window) ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* verb = argc > 1 ? argv[1] : "";
    auto number = [&](int i) {
        return static_cast<DWORD>(argc > i ? std::strtoul(argv[i], nullptr, 0) : 0);
    };
    if (std::strcmp(verb, "state") == 0) return State(ClassArg(argc, argv, 2));
    if (std::strcmp(verb, "atom") == 0 && argc > 2) return Atom(argv[2]);
    if (std::strcmp(verb, "watch") == 0) return Watch(number(2), ClassArg(argc, argv, 3));
    if (std::strcmp(verb, "listen") == 0) return Listen(number(2));
    if (std::strcmp(verb, "cover") == 0) return Cover(number(2));
    if (std::strcmp(verb, "hold") == 0) return Hold(number(2));
    if (std::strcmp(verb, "setclip") == 0 && argc > 2) return SetClip(argv[2]);
    if (std::strcmp(verb, "clipseq") == 0) return ClipSeq();
    if (std::strcmp(verb, "show") == 0)
        return Show(static_cast<int>(number(2)), ClassArg(argc, argv, 3));
    std::fprintf(stderr,
                 "usage: probe state|atom|watch|listen|cover|hold|setclip|clipseq|show ...\n");
    return 1;
}
