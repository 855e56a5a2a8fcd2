// Loading a link file. Nothing is reported: a file that cannot be used leaves
// the program running with no script.
#include "player/loading.h"

#include <cstring>
#include <new>

#include "cdaudio/cdaudio.h"
#include "linkfile/filestream.h"
#include "player/player.h"
#include "registry/registry.h"

namespace {

// The result word of a command; `unanswered` when the dispatch reaches no handler.
int32_t AskDevice(const char* command, int32_t unanswered) {
    RequestBlock request{};
    request.result = unanswered;
    Dispatch(CdAudioDevice, command, &request, AppRegistry);
    return request.result;
}

void OpenDeviceOnce() {
    if (Player.deviceOpen) return;
    if (AskDevice(CdCommand::Open, CdNotRegistered) != 0) return; // the next load tries again
    ResetPlayerState();
    Player.deviceOpen = true;
}

LinkScript* ParsePath(const char* text, LoadStatus* status) {
    char path[256];
    LinkFilePath(text, path, sizeof path);
    FileStream stream(path);
    if (stream.openError == ERROR_FILE_TOO_LARGE) {
        status->code = LoadTooLarge;
        return nullptr;
    }
    return ParseLinkFile(&stream, status);
}

} // namespace

void LinkFilePath(const char* text, char* path, unsigned size) {
    size_t length = std::strlen(text);
    const char* from = text;
    if (text[0] == '"') {
        const char* close = std::strchr(text + 1, '"');
        const char* rest = close ? close + 1 : nullptr;
        while (rest && *rest == ' ')
            ++rest;
        if (rest && *rest == '\0') {
            from = text + 1;
            length = static_cast<size_t>(close - from);
        }
    }
    if (length >= size) length = size - 1;
    std::memcpy(path, from, length);
    path[length] = '\0';
}

void CheckDisc(const LinkScript* script, LoadStatus* status) {
    status->code = LoadLoaded;
    if (script->ident == 0) return;
    if (static_cast<uint32_t>(AskDevice(CdCommand::GetDiscLength, 0)) == script->ident) return;
    status->code = LoadWrongDisc;
    std::memcpy(status->discName, script->discName, sizeof status->discName);
    ResetPlayerState();
}

void LoadLinkFile(const char* text) {
    OpenDeviceOnce();
    EndScript(Player.currentPlayer); // drops a pending wait or delay with it
    LoadStatus status;
    status.code = LoadLoaded;
    LinkScript* script = ParsePath(text, &status);
    if (status.code != LoadLoaded) return;
    CheckDisc(script, &status);
    ScriptPlayer* player =
        status.code == LoadLoaded ? new (std::nothrow) ScriptPlayer(script) : nullptr;
    if (!player) {
        ReleaseScript(script);
        return;
    }
    Player.currentPlayer = player;
}
