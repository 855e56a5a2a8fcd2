// Test helper: sends WM_COMMAND to a top-level window found by class, as an
// outside program would, or tells whether such a window exists.
//   sendcmd post WPARAM LPARAM [CLASS]   queue it (PostMessageA)
//   sendcmd send WPARAM LPARAM [CLASS]   deliver it and wait until handled
//   sendcmd exists [CLASS]
// Numbers take C syntax (0x10004). Exit code: 0 done, 2 no such window,
// 3 the call failed, 1 bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kDefaultClass[] = "Ostrine Pelavo";

int Usage() {
    std::fprintf(stderr, "usage: sendcmd post|send WPARAM LPARAM [CLASS] | exists [CLASS]\n");
    return 1;
}

HWND Find(int argc, char** argv, int classArg) {
    return FindWindowA(argc > classArg ? argv[classArg] : kDefaultClass, nullptr);
}

int Deliver(bool wait, HWND window, const char* wText, const char* lText) {
    WPARAM w = std::strtoul(wText, nullptr, 0);
    LPARAM l = static_cast<LPARAM>(std::strtoul(lText, nullptr, 0));
    if (!wait) return PostMessageA(window, WM_COMMAND, w, l) ? 0 : 3;
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_COMMAND, w, l, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const char* verb = argv[1];
    if (std::strcmp(verb, "exists") == 0) return Find(argc, argv, 2) ? 0 : 2;
    bool post = std::strcmp(verb, "post") == 0;
    if ((!post && std::strcmp(verb, "send") != 0) || argc < 4) return Usage();
    HWND window = Find(argc, argv, 4);
    if (!window) return 2;
    return Deliver(!post, window, argv[2], argv[3]);
}
