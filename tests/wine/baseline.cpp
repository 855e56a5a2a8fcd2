// The smallest program that does what pelavo.exe does to get its picture on
// screen: one class, one window of the same style and place, one bitmap from
// the same resource script. Its timings are the yardstick for pelavo.exe's.
// With any command line it exits at once: the cost of starting a process.
#include <windows.h>

namespace {

constexpr char kClass[] = "Pelavo Baseline";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kPictureId = 102;

HBITMAP picture;
SIZE pictureSize;

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(dc, 0, 0, pictureSize.cx, pictureSize.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    EndPaint(window, &ps);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        if (wParam == 4) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND CreateMainWindow(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    if (!RegisterClassA(&wc)) return nullptr;
    RECT r = {0, 0, pictureSize.cx, pictureSize.cy};
    AdjustWindowRect(&r, kStyle, FALSE);
    return CreateWindowExA(0, kClass, kClass, kStyle, 0, 0, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, instance, nullptr);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR text, int) {
    if (text[0] != '\0') return 0;
    picture = LoadBitmapA(instance, MAKEINTRESOURCEA(kPictureId));
    BITMAP info = {};
    GetObjectA(picture, sizeof info, &info);
    pictureSize = {info.bmWidth, info.bmHeight};
    HWND window = CreateMainWindow(instance);
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DeleteObject(picture);
    return static_cast<int>(msg.wParam);
}
