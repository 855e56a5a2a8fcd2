// The "cd audio" commands: each takes its arguments out of the request block,
// runs one routine of the device layer and puts the outcome back.
#include "cdaudio/cdaudio.h"

#include "cdaudio/device.h"

uint16_t CdDeviceId = 0;
DispatchOperation CdDispatch = nullptr;

void ResetCdAudioValues() {
    CdDeviceId = 0;
    CdDispatch = nullptr;
}

namespace {

// What a handler returns for an error number: the number itself.
int32_t HandlerStatus(MCIERROR error) {
    return static_cast<int32_t>(error);
}

// A track number from an argument word: its low 16 bits, signed.
int16_t TrackWord(const RequestBlock* request, int index) {
    return static_cast<int16_t>(static_cast<uint16_t>(request->word[index] & 0xFFFF));
}

int32_t OpenCommand(RequestBlock* request) {
    MCIERROR error = OpenCdDevice();
    request->result = HandlerStatus(error);
    return HandlerStatus(error);
}

int32_t PauseCommand(RequestBlock*) {
    return HandlerStatus(PauseDevice());
}

// Pauses a playing drive; resumes a paused or stopped one up to word 0's address.
int32_t PlayPauseCommand(RequestBlock* request) {
    DWORD mode = 0;
    MCIERROR error = QueryCdMode(mode);
    if (error != 0) return HandlerStatus(error);
    if (mode == MCI_MODE_STOP || mode == MCI_MODE_PAUSE) {
        const DiscAddress end = *AddressWord(request, 0);
        return HandlerStatus(PlayRange(0, 0, 0, 0, end.track, end.minute, end.second, end.frame));
    }
    if (mode == MCI_MODE_PLAY) return HandlerStatus(PauseDevice());
    return static_cast<int32_t>(mode);
}

int32_t PlayCommand(RequestBlock* request) {
    const DiscAddress start = *AddressWord(request, 0);
    const DiscAddress end = *AddressWord(request, 1);
    return HandlerStatus(PlayRange(start.track, start.minute, start.second, start.frame, end.track,
                                   end.minute, end.second, end.frame));
}

int32_t StopCommand(RequestBlock*) {
    return HandlerStatus(StopCdDevice());
}

// Word 0's address gets the current position, or all 0 when it cannot be read.
int32_t GetTmsfCommand(RequestBlock* request) {
    DiscAddress position = {0, 0, 0, 0};
    MCIERROR error = QueryCdPosition(position);
    *AddressWord(request, 0) = position;
    return HandlerStatus(error);
}

int32_t CloseCommand(RequestBlock*) {
    return HandlerStatus(CloseCdDevice());
}

int32_t PlayTrackCommand(RequestBlock* request) {
    return HandlerStatus(
        PlayTracks(TrackWord(request, 0), TrackWord(request, 1), *AddressWord(request, 2)));
}

int32_t EjectCommand(RequestBlock*) {
    return HandlerStatus(OpenCdDoor());
}

// Word 16 gets the disc's length in frames, or 0 when it cannot be read, so no
// disc check ever passes on a failed request.
int32_t GetDiscLengthCommand(RequestBlock* request) {
    int32_t frames = 0;
    MCIERROR error = QueryDiscFrames(frames);
    request->result = frames;
    return error != 0 ? HandlerStatus(error) : frames;
}

// Word 16: 0 while the drive plays, 1 otherwise (also when the mode cannot be read).
int32_t IsPausedCommand(RequestBlock* request) {
    DWORD mode = 0;
    MCIERROR error = QueryCdMode(mode);
    request->result = error == 0 && mode == MCI_MODE_PLAY ? 0 : 1;
    return HandlerStatus(error);
}

const CommandDef kCommands[] = {
    {CdCommand::Open, OpenCommand},           {CdCommand::Pause, PauseCommand},
    {CdCommand::PlayPause, PlayPauseCommand}, {CdCommand::Play, PlayCommand},
    {CdCommand::Stop, StopCommand},           {CdCommand::GetTmsf, GetTmsfCommand},
    {CdCommand::Close, CloseCommand},         {CdCommand::PlayTrack, PlayTrackCommand},
    {CdCommand::Eject, EjectCommand},         {CdCommand::GetDiscLength, GetDiscLengthCommand},
    {CdCommand::IsPaused, IsPausedCommand},
};

} // namespace

void RegisterCdAudio(BlockHandle registry) {
    auto* commands = static_cast<CommandRegistry*>(LockBlock(registry));
    // No registry (memory ran out at start-up): nothing to add to, and requests
    // go to the registry's own Dispatch, which finds no device and answers 0.
    if (!commands) {
        CdDispatch = Dispatch;
        return;
    }
    CdDispatch = commands->dispatch;
    UnlockBlock(registry);
    AddDevice(CdAudioDevice, registry);
    for (const CommandDef& command : kCommands)
        AddCommand(CdAudioDevice, &command, registry);
}
