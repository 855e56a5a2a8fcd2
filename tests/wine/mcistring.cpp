// An MCI program of the common kind, not ours: it speaks to the CD drive in
// command strings. Each argument is one command string, sent in turn with
// mciSendStringA and a window of its own as the callback of "notify";
// "sleep N" waits N ms, taking the window's notifications meanwhile. Prints
// one line a command, the command, its error number and its reply text
// ("play cdaudio -> 0 "), and one a notification ("notify 1 1").
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/wine/notifywindow.h"

int main(int argc, char** argv) {
    HWND window = NotifyWindow();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "sleep ", 6) == 0) {
            Pump(window, static_cast<DWORD>(std::atoi(argv[i] + 6)));
            continue;
        }
        char reply[256] = "";
        MCIERROR error = mciSendStringA(argv[i], reply, sizeof reply, window);
        std::printf("%s -> %lu %s\n", argv[i], static_cast<unsigned long>(error), reply);
        std::fflush(stdout);
    }
    Pump(window, 0);
    return 0;
}
