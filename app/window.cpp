// The main window's procedure: five messages of its own, one small handler
// each; everything else goes to the default handling.
#include "app/app.h"
#include "player/loading.h"

const char HomePageAddress[] = PELAVO_HOME_PAGE;
// The clipboard block is 64 bytes, NUL included.
static_assert(sizeof(HomePageAddress) - 1 <= 63, "PELAVO_HOME_PAGE is longer than 63 characters");

namespace {

constexpr SIZE_T kClipboardBlockSize = 64;
constexpr WPARAM kKeyC = 0x43;

// The 16-bit key state has a bit of its high byte set while the key is down.
bool ControlDown() {
    return (static_cast<WORD>(GetKeyState(VK_CONTROL)) & 0xFF00) != 0;
}

// The window is gone: end the main loop, so that shutdown follows.
LRESULT OnDestroy() {
    PostQuitMessage(0);
    return 0;
}

// The whole picture, whatever part needs repainting: the window shows nothing else.
LRESULT OnPaint(HWND window) {
    PAINTSTRUCT paint;
    if (HDC dc = BeginPaint(window, &paint)) DrawPicture(dc);
    EndPaint(window, &paint);
    return 0;
}

// Never erased: the picture covers the client area, and white would flash.
LRESULT OnEraseBackground() {
    return 0;
}

// Ctrl+C, with or without Shift, copies the home-page address; other keys do nothing.
LRESULT OnKeyDown(HWND window, WPARAM key) {
    if (key == kKeyC && ControlDown()) CopyHomePageAddress(window);
    return 0;
}

// Loads the link file the atom names, then releases the atom. An atom with no
// readable name (0, for an empty or over-long path) loads nothing.
LRESULT OnOpenLink(LPARAM lParam) {
    ATOM atom = LOWORD(lParam);
    char path[256];
    if (GlobalGetAtomNameA(atom, path, sizeof path) != 0) LoadLinkFile(path);
    GlobalDeleteAtom(atom);
    return 0;
}

// Window commands are compared whole: anything in the upper bits matches none.
LRESULT OnCommand(HWND window, WPARAM command, LPARAM lParam) {
    if (command == CmdOpenLink) return OnOpenLink(lParam);
    if (command == CmdQuit) DestroyWindow(window);
    return 0;
}

} // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        return OnDestroy();
    case WM_PAINT:
        return OnPaint(window);
    case WM_ERASEBKGND:
        return OnEraseBackground();
    case WM_KEYDOWN:
        return OnKeyDown(window, wParam);
    case WM_COMMAND:
        return OnCommand(window, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void DrawPicture(HDC dc) {
    if (!Picture) return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return;
    HGDIOBJ previous = SelectObject(memory, Picture);
    BitBlt(dc, 0, 0, PictureWidth, PictureHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void CopyHomePageAddress(HWND window) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kClipboardBlockSize);
    if (!block) return;
    char* text = static_cast<char*>(GlobalLock(block));
    if (!text) {
        GlobalFree(block);
        return;
    }
    lstrcpyA(text, HomePageAddress);
    // The rest of the block goes to other programs too (an X paste shows all
    // 64 bytes): clear it rather than hand out leftover heap.
    for (size_t i = sizeof HomePageAddress; i < kClipboardBlockSize; ++i)
        text[i] = '\0';
    GlobalUnlock(block);
    if (!OpenClipboard(window)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    // Once accepted, the block belongs to the clipboard.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
}
