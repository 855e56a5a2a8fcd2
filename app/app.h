// The application shell: start-up, the single-instance hand-off, the main
// loop and the main window.
#pragma once

#include "platform/platform.h"

// Window commands, in the wParam of WM_COMMAND.
constexpr WPARAM CmdOpenLink = 3;
constexpr WPARAM CmdQuit = 4;

int AppMain(HINSTANCE instance, const char* text);
