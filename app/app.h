// The application shell: the GUI entry, start-up with the single-instance
// hand-off, the main loop and the main window.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Window commands, in the wParam of WM_COMMAND.
constexpr WPARAM CmdOpenLink = 3;
constexpr WPARAM CmdQuit = 4;

// The main window's class and title; a running copy is found by the class.
constexpr char MainClassName[] = "Ostrine Pelavo";
// Start-up holds this from before its search for a running copy until its
// window exists, so that two copies started at once cannot both miss each other.
constexpr char StartUpMutexName[] = "Ostrine Pelavo start-up";
// How long a start waits for a copy that is starting: far beyond any start-up,
// so only a copy that hangs in it lets the wait run out.
constexpr DWORD StartUpWaitMs = 30000;

// A title bar with the system menu and a minimise box, no sizing border: the
// client area stays the picture's size.
constexpr DWORD MainWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Resources: the window picture and the class icon.
constexpr WORD PictureResource = 102;
constexpr WORD IconResource = 103;
// The picture's designed size, kept for the window when the picture cannot be loaded.
constexpr int32_t DesignedWidth = 432;
constexpr int32_t DesignedHeight = 288;

// Ctrl+C puts this on the clipboard; a constant of the build.
extern const char HomePageAddress[];

// Process-wide values, set once during start-up.
extern HINSTANCE AppInstance; // the instance handle given at entry
extern HWND MainWindow;
extern HBITMAP Picture; // bitmap 102, loaded once; deleted at shutdown
extern int32_t PictureWidth;
extern int32_t PictureHeight;

// Puts the values above back as they are before start-up (no instance, no
// window, no picture), for hosts that run the program more than once.
void ResetShellValues();

// The text after the program's name on a command line: the name (quoted, or
// the run of bytes above 0x20) and the bytes 0x01-0x20 after it are skipped;
// the rest is returned as it stands.
const char* CommandLineText(const char* commandLine);

// The GUI entry: AppMain on the text of the process's own command line.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// Start-up to exit: returns the exit code (0 after a hand-off or a failed start).
int AppMain(HINSTANCE instance, const char* text);

// Polls the queue, one message and one idle step a pass; returns WM_QUIT's wParam.
int MainLoop();

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Copies the whole picture to (0, 0) of the paint context.
void DrawPicture(HDC dc);

// Puts HomePageAddress on the clipboard as text; nothing happens when it is busy.
void CopyHomePageAddress(HWND window);
