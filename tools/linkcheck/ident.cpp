// Reading a drive's ident with the same commands the program loads with.
#include "tools/linkcheck/ident.h"

#include "cdaudio/cdaudio.h"
#include "cddrive/cddrive.h"
#include "cdaudio/request.h"
#include "platform/platform.h"
#include "registry/registry.h"
#ifdef _WIN32
#include "simwin/sim_mci.h"
#include "tools/linkcheck/realmci.h"
#endif

namespace linkcheck {

// Runs the commands in a registry made for this one call, in the order open, length, close, and
// frees it on both ways out. A caller can tell the outcome from failed: null means frames holds a
// length other than 0, otherwise frames stays 0 and error holds the number.
DriveIdent ReadDriveIdent() {
    DriveIdent ident;
    BlockHandle registry = NewRegistry();
    RegisterCdAudio(registry);
    // open puts its error number in the result word too; preset, so that an
    // open that was never registered (no memory) reads as failed.
    RequestBlock request{};
    request.result = CdNotRegistered;
    Dispatch(CdAudioDevice, CdCommand::Open, &request, registry);
    // The preset above only works because CdNotRegistered is not 0, the value that passes for
    // success here. This way out frees the registry itself and sends no close.
    if (request.result != 0) {
        ident.error = static_cast<uint32_t>(request.result);
        ident.failed = CdCommand::Open;
        FreeRegistry(registry);
        return ident;
    }
    // The command puts the length in the result word, 0 when it cannot be read;
    // then its status is the error number.
    request = RequestBlock{};
    int32_t status = Dispatch(CdAudioDevice, CdCommand::GetDiscLength, &request, registry);
    if (request.result == 0) {
        // A length of 0 can come with a status of 0, which would leave a failure without a number;
        // CdNotRegistered fills in then.
        ident.error = static_cast<uint32_t>(status != 0 ? status : CdNotRegistered);
        ident.failed = CdCommand::GetDiscLength;
    } else {
        ident.frames = static_cast<uint32_t>(request.result);
    }
    request = RequestBlock{};
    // Reached after a failed length as well, so a drive that was opened is sent its close either
    // way. The reply is not looked at: ident already holds the outcome.
    Dispatch(CdAudioDevice, CdCommand::Close, &request, registry);
    FreeRegistry(registry);
    return ident;
}

#ifdef _WIN32
// The forward has to be set before ReadDriveIdent sends its first command, and goes back to null
// once the close has been sent.
DriveIdent ReadRealDriveIdent() {
    sim::ForwardMci(RealMciSend);
    DriveIdent ident = ReadDriveIdent();
    sim::ForwardMci(nullptr);
    return ident;
}
#endif

std::string MciErrorText(uint32_t error) {
    std::string text = "MCI error " + std::to_string(error);
#ifdef _WIN32
    // Elsewhere than on Windows the text stays at the number, as in "MCI error 262".
    std::string words = RealMciErrorWords(error);
    if (!words.empty()) text += ": " + words;
#endif
    return text;
}

std::string MciErrorWords(uint32_t error) {
    struct Words {
        uint32_t error;
        const char* words;
    };
    static const Words kWords[] = {
        {cddrive::kErrInvalidDeviceId, "no device open under that id"},
        {cddrive::kErrUnrecognizedCommand, "a request the drive does not know"},
        {cddrive::kErrHardware, "the drive cannot do that in the state it is in"},
        {cddrive::kErrInvalidDeviceName, "not a CD audio device"},
        {cddrive::kErrOutOfMemory, "too many devices open"},
        {cddrive::kErrParamOverflow, "a reply longer than its buffer"},
        {cddrive::kErrMissingParameter, "a parameter missing"},
        {cddrive::kErrUnsupportedFunction, "not a function of a CD drive"},
        {cddrive::kErrNotReady, "no disc in the drive, or its door open"},
        {cddrive::kErrOutOfRange, "out of range: not on the disc"},
        {cddrive::kErrFlagsNotCompatible, "flags that do not go together"},
        {cddrive::kErrBadTimeFormat, "a time format the drive has not"},
        {cddrive::kErrInvalidFile, "not the drive's element"},
        {cddrive::kErrNullParameterBlock, "the request's record missing"},
        {cddrive::kErrNoIdentity, "a disc without an identity"},
    };
    // A plain search from the top; a number without an entry falls through to the empty text.
    for (const Words& entry : kWords)
        if (entry.error == error) return entry.words;
    return "";
}

} // namespace linkcheck
