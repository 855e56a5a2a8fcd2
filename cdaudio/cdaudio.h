// The "cd audio" device as its callers see it: its name and the names of its
// eleven commands, which callers dispatch through the registry, and its
// registration. The routines the commands run are in cdaudio/device.h.
#pragma once

#include <cstdint>

#include "cdaudio/request.h"
#include "platform/platform.h"
#include "registry/registry.h"

// The device's name and its commands' names, in the order of registration.
// Every caller dispatches with these, so a misspelt name does not compile.
inline constexpr char CdAudioDevice[] = "cd audio";
namespace CdCommand {
inline constexpr char Open[] = "open";
inline constexpr char Pause[] = "pause";
inline constexpr char PlayPause[] = "playpause";
inline constexpr char Play[] = "play";
inline constexpr char Stop[] = "stop";
inline constexpr char GetTmsf[] = "gettmsf";
inline constexpr char Close[] = "close";
inline constexpr char PlayTrack[] = "playtrack";
inline constexpr char Eject[] = "eject";
inline constexpr char GetDiscLength[] = "getdisclength";
inline constexpr char IsPaused[] = "ispaused";
} // namespace CdCommand

// A dispatch that finds no handler (the registry, the device or the command
// was never registered, as when start-up ran out of memory) returns 0 and
// leaves the result word as it was. So callers that read the word preset it
// to the command's failure: for open an error number, CdNotRegistered; for
// ispaused CdNotPlaying. getdisclength's failure is 0 frames, the value of a
// cleared word, which no disc check accepts.
inline constexpr int32_t CdNotRegistered = MCIERR_UNRECOGNIZED_COMMAND;
inline constexpr int32_t CdNotPlaying = 1;

// The open CD audio device; 0 while none is open. Every request but the open
// goes to it, also when it is 0 (the interface then answers with an error).
extern uint16_t CdDeviceId;
// The registry's dispatch operation, copied by RegisterCdAudio.
extern DispatchOperation CdDispatch;

// Puts the values above back as they are at start (no device open, no
// dispatch operation copied), for hosts that run the program more than once.
void ResetCdAudioValues();

// Adds the device and its commands to the registry, in the order above.
void RegisterCdAudio(BlockHandle registry);
