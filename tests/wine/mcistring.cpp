// An MCI program of the common kind, not ours: it speaks to the CD drive in
// command strings. Each argument is one command string, sent in turn with
// mciSendStringA; "sleep N" waits N ms instead. Prints one line a command:
// the command, its error number and its reply text ("play cdaudio -> 0 ").
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "sleep ", 6) == 0) {
            Sleep(static_cast<DWORD>(std::atoi(argv[i] + 6)));
            continue;
        }
        char reply[256] = "";
        MCIERROR error = mciSendStringA(argv[i], reply, sizeof reply, nullptr);
        std::printf("%s -> %lu %s\n", argv[i], static_cast<unsigned long>(error), reply);
        std::fflush(stdout);
    }
    return 0;
}
