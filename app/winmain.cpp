// The GUI entry and the command-line rule it applies. The runtime's own cut of
// lpCmdLine differs from the rule in corner cases (tabs and other control
// bytes, quotes), so the entry works from the whole command line instead.
#include "app/app.h"

namespace {

bool IsBlankOrControl(char c) {
    return c >= 0x01 && c <= 0x20;
}

// Past the program's name: a quoted name runs to its closing quote (taken
// with it) or the end; a bare name is the run of bytes above 0x20.
const char* SkipProgramName(const char* line) {
    if (*line == '"') {
        ++line;
        while (*line && *line != '"')
            ++line;
        return *line == '"' ? line + 1 : line;
    }
    while (static_cast<unsigned char>(*line) > 0x20)
        ++line;
    return line;
}

} // namespace

const char* CommandLineText(const char* commandLine) {
    const char* text = SkipProgramName(commandLine);
    while (IsBlankOrControl(*text))
        ++text;
    return text;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return AppMain(instance, CommandLineText(GetCommandLineA()));
}
