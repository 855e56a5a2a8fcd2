#include "tools/simrun/program.h"

#include <cstdlib>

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
    return PostMessageA(window, WM_COMMAND, std::strtoull(argument, nullptr, 0), 0) ? 0 : 1;
}

} // namespace

void ResetProgram() {
    EndScript(Player.currentPlayer);
    sim::Reset();
    Player = kInitialPlayerState;
    CdDeviceId = 0;
    CdDispatch = nullptr;
    AppInstance = nullptr;
    MainWindow = nullptr;
    Picture = nullptr;
    PictureWidth = PictureHeight = 0;
    AppRegistry = nullptr;
}

int StartPelavo(const std::string& commandLine) {
    return sim::StartProcess(WinMain, commandLine.c_str());
}

int SendCommand(WPARAM command) {
    return sim::StartProcess(SenderMain, ("sendcmd.exe " + std::to_string(command)).c_str());
}

} // namespace simrun
