// A window of a test program's own for MM_MCINOTIFY: the callback of its
// notify requests, and a pump that prints each notification as it comes,
// "notify STATUS DEVICE" on a line.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

inline HWND NotifyWindow() {
    WNDCLASSA type = {};
    type.lpfnWndProc = DefWindowProcA;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "mci notifications";
    RegisterClassA(&type);
    return CreateWindowExA(0, type.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           type.hInstance, nullptr);
}

// Takes the window's messages for ms milliseconds, printing the notifications.
inline void Pump(HWND window, DWORD ms) {
    DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
            if (message.message == MM_MCINOTIFY)
                std::printf("notify %u %u\n", static_cast<unsigned>(message.wParam),
                            static_cast<unsigned>(message.lParam));
            DispatchMessageA(&message);
        }
        std::fflush(stdout);
        Sleep(5);
    } while (GetTickCount() - start < ms);
}
