/*
 * Runs the whole program as a process on the simulated platform and steers it with events on the
 * virtual clock. FreshStart comes first, since it resets both program and platform; then the
 * events are scheduled, and StartPelavo runs the program. An event may itself start a process: a
 * second copy, or a small sender that posts to the main window.
 */
#include "tools/simrun/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "cdaudio/cdaudio.h"
#include "cdaudio/device.h"
#include "player/player.h"
#include "registry/registry.h"
#include "simwin/sim.h"

namespace simrun {

namespace {

int WINAPI SenderMain(HINSTANCE, HINSTANCE, LPSTR argument, int) {
    HWND window = FindWindowA(MainClassName, nullptr);
    if (!window) return 1;
    WPARAM command = static_cast<WPARAM>(std::strtoull(argument, nullptr, 0));
    return PostMessageA(window, WM_COMMAND, command, 0) ? 0 : 1;
}

} // namespace

std::string Example(const std::string& name) {
    // ctest names the tree; run by hand, the tree is where this file is.
    const char* source = std::getenv("PELAVO_SOURCE_DIR");
    // Three steps up from tools/simrun/program.cpp: tools/simrun, tools, then the tree.
    std::string tree =
        source ? source
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    return tree + "/examples/" + name;
}

void ResetProgram() {
    // The script and the registry are freed first, while Player and AppRegistry still point to
    // them and the platform has not been reset.
    EndScript(Player.currentPlayer);
    FreeRegistry(AppRegistry); // its blocks go with the reset, its name copies would not
    sim::Reset();
    Player = kInitialPlayerState;
    ResetShellValues();
    ResetCdAudioValues();
    AppRegistry = nullptr; // start-up makes the one registry
}

void FreshStart(uint64_t watchdogMs) {
    ResetProgram();
    sim::At(watchdogMs, [watchdogMs] {
        std::fprintf(stderr, "watchdog: the program has not ended after %llu ms of virtual time\n",
                     static_cast<unsigned long long>(watchdogMs));
        std::abort();
    });
}

int StartPelavo(const std::string& commandLine) {
    return sim::StartProcess(WinMain, commandLine.c_str());
}

int RunPelavo(const std::string& text) {
    return StartPelavo("pelavo.exe " + text);
}

int SendCommand(WPARAM command) {
    return sim::StartProcess(SenderMain, ("sendcmd.exe " + std::to_string(command)).c_str());
}

void CommandAt(uint64_t ms, WPARAM command, int times, std::function<void()> then) {
    // Captured by value, because the event runs after CommandAt has returned.
    sim::At(ms, [command, times, then] {
        for (int i = 0; i < times; ++i)
            SendCommand(command);
        if (then) then();
    });
}

void QuitAt(uint64_t ms) {
    CommandAt(ms, CmdQuit);
}

void SecondStartAt(uint64_t ms, const std::string& text, std::function<void(int)> then) {
    sim::At(ms, [text, then] {
        int code = RunPelavo(text);
        if (then) then(code);
    });
}

} // namespace simrun
