// Start-up to exit: the single-instance hand-off, the main window, the
// registry with the CD device, the open-link request, the start-up wait, the
// main loop and shutdown.
#include "app/app.h"
#include "cdaudio/cdaudio.h"
#include "cdaudio/request.h"
#include "player/player.h"
#include "registry/registry.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
HBITMAP Picture = nullptr;
int32_t PictureWidth = 0;
int32_t PictureHeight = 0;

void ResetShellValues() {
    AppInstance = nullptr;
    MainWindow = nullptr;
    Picture = nullptr;
    PictureWidth = 0;
    PictureHeight = 0;
}

namespace {

// Hands the text to a window as the open-link request: its path travels as a
// global atom, 0 when none can be made (an empty or over-long text). The
// receiver deletes the atom.
void PostOpenLink(HWND window, const char* text) {
    ATOM atom = text[0] ? GlobalAddAtomA(text) : 0;
    PostMessageA(window, WM_COMMAND, CmdOpenLink, static_cast<LPARAM>(atom));
}

// The start-up lock: taken once no other copy is between its search and its
// window. Without a mutex at all, start-up goes on unlocked, as it must.
struct StartUpLock {
    HANDLE mutex;
    bool held;
};

StartUpLock TakeStartUpLock() {
    StartUpLock lock{CreateMutexA(nullptr, FALSE, StartUpMutexName), true};
    if (!lock.mutex) return lock;
    DWORD waited = WaitForSingleObject(lock.mutex, StartUpWaitMs);
    lock.held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    return lock;
}

void ReleaseStartUpLock(StartUpLock& lock) {
    if (!lock.mutex) return;
    if (lock.held) ReleaseMutex(lock.mutex);
    CloseHandle(lock.mutex);
    lock = StartUpLock{nullptr, false};
}

bool RegisterMainClass() {
    WNDCLASSA windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = AppInstance;
    windowClass.hIcon = LoadIconA(AppInstance, MAKEINTRESOURCEA(IconResource));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = MainClassName;
    return RegisterClassA(&windowClass) != 0;
}

// Loads the picture and takes its size; without it the designed size stands
// and painting draws nothing.
void LoadPicture() {
    PictureWidth = DesignedWidth;
    PictureHeight = DesignedHeight;
    Picture = LoadBitmapA(AppInstance, MAKEINTRESOURCEA(PictureResource));
    BITMAP info;
    if (Picture && GetObjectA(Picture, sizeof info, &info) == static_cast<int>(sizeof info)) {
        PictureWidth = info.bmWidth;
        PictureHeight = info.bmHeight;
    }
}

void DeletePicture() {
    if (Picture) DeleteObject(Picture);
    Picture = nullptr;
}

// A window whose client area is exactly the picture, at the screen's top left.
bool CreateMainWindow() {
    RECT frame = {0, 0, PictureWidth, PictureHeight};
    AdjustWindowRect(&frame, MainWindowStyle, FALSE);
    MainWindow = CreateWindowExA(0, MainClassName, MainClassName, MainWindowStyle, 0, 0,
                                 frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                 nullptr, AppInstance, nullptr);
    return MainWindow != nullptr;
}

// The class, the picture and the window. Without its window the process
// could never be closed, so a start that cannot make it ends.
bool MakeMainWindow(HINSTANCE instance) {
    AppInstance = instance;
    if (!RegisterMainClass()) return false;
    LoadPicture();
    if (CreateMainWindow()) return true;
    DeletePicture();
    return false;
}

// Keeps the picture on screen: busy-waits, handling no message, while the time
// in ticks is at most 120 above the start's, that is for more than two and at
// most three seconds. The unsigned difference makes a wrap of the counter
// during the wait change nothing.
void WaitShowingPicture(DWORD startMs) {
    while (SecondStepsSince(startMs, GetTickCount() - startMs) * 60 <= 120) {
    }
}

// The CD device is left stopped and closed, whether or not it was ever opened.
void ShutDownCdAudio() {
    RequestBlock request{};
    Dispatch(CdAudioDevice, CdCommand::Stop, &request, AppRegistry);
    Dispatch(CdAudioDevice, CdCommand::Close, &request, AppRegistry);
}

} // namespace

int AppMain(HINSTANCE instance, const char* text) {
    // The lock is held from before the search until this copy's window exists
    // or it has decided to make none, and let go in this one place.
    StartUpLock lock = TakeStartUpLock();
    HWND running = FindWindowA(MainClassName, nullptr);
    // A lock not taken means another copy has been starting all this while
    // and still has no window: a second window would break the one-copy rule.
    bool created = !running && lock.held && MakeMainWindow(instance);
    ReleaseStartUpLock(lock);
    if (running) {
        PostOpenLink(running, text);
        return 0;
    }
    if (!created) return 0;
    ShowWindow(MainWindow, SW_SHOW);
    UpdateWindow(MainWindow);
    DWORD startMs = GetTickCount();
    AppRegistry = NewRegistry();
    RegisterCdAudio(AppRegistry);
    PostOpenLink(MainWindow, text);
    if (text[0] != '\0') {
        WaitShowingPicture(startMs);
        SendMessageA(MainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    int result = MainLoop();
    ShutDownCdAudio();
    DeletePicture();
    return result;
}

int MainLoop() {
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        IdleStep();
    }
}
