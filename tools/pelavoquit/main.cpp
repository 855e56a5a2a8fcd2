// pelavoquit: ends the running pelavo.exe as another program may, by posting
// its window the command 4 that it takes as "quit"; with --check it only says
// whether a copy runs. For scripts (and scripts/pelavo-wine --quit): exit 0
// done (or a copy runs), 2 no copy runs, 3 the command could not be posted,
// 1 a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The window class pelavo.exe registers; its one window is found by it.
constexpr char kWindowClass[] = "Ostrine Pelavo";
constexpr WPARAM kQuitCommand = 4;

constexpr char kUsage[] = "usage: pelavoquit [--check]\n"
                          "  ends the running pelavo.exe (window command 4), as closing its\n"
                          "  window does; --check: exit 0 when a copy runs, 2 when none does\n";

int Quit(HWND window) {
    if (!PostMessageA(window, WM_COMMAND, kQuitCommand, 0)) {
        std::fprintf(stderr, "pelavoquit: the quit command could not be posted (error %lu)\n",
                     GetLastError());
        return 3;
    }
    std::printf("pelavoquit: the running pelavo.exe ends\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool check = argc == 2 && std::strcmp(argv[1], "--check") == 0;
    if (argc > 2 || (argc == 2 && !check)) {
        bool help =
            argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                          std::strcmp(argv[1], "/?") == 0);
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 1;
    }
    HWND window = FindWindowA(kWindowClass, nullptr);
    if (window == nullptr) {
        if (!check) std::fprintf(stderr, "pelavoquit: no pelavo.exe is running\n");
        return 2;
    }
    return check ? 0 : Quit(window);
}
