// The drive's sound: one worker thread owns the waveOut device (44.1 kHz,
// 16-bit stereo, the system's mapper, completions signalled on an event),
// keeps a few small buffers queued ahead of what is heard, and reports which
// frame the device is playing. The driver posts it orders and reads its
// reports; it never touches the device itself, and the worker never touches
// the drive model.
//
// Losing the device is a state, not a failure: with no device, a device that
// refuses the format, or one that stops playing, the worker reports itself
// silent, the driver's clock goes on without it, and the worker's stream goes
// on by the wall clock. The worker tries the device again, less often the
// longer it stays away, and the sound comes back where the play has got to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pelavocd/orders.h"

namespace cddrive {
class Image;
}

namespace pelavocd {

struct SoundSettings {
    // The disc's audio, shared with the drive: a worker that outlives the
    // drive still has it. Null: silence.
    std::shared_ptr<cddrive::Image> image;
    std::string wavPath; // where to copy what the device plays; empty: nowhere
    bool device = true;  // false: no device is opened, the drive plays in silence
};

struct Sound;

// Starts the worker; null only when no thread can be made.
Sound* StartSound(const SoundSettings& settings);
// Ends the worker, which closes the device and the WAV file, waiting at most
// timeoutMs; true when it has ended and all is freed. False: it ends on its
// own and frees what it holds then; the module stays loaded until it has.
bool StopSound(Sound* sound, uint32_t timeoutMs);
// The disc the worker reads from its next orders on (null: silence): a swap
// keeps the device and the WAV copy going.
void SetDisc(Sound* sound, std::shared_ptr<cddrive::Image> image);
// Queues an order for the worker; returns its serial.
uint32_t Post(Sound* sound, const Order& order);
// Waits until the worker has carried out the order of that serial, at most
// timeoutMs; false when it has not.
bool Await(Sound* sound, uint32_t serial, uint32_t timeoutMs);
Report Read(Sound* sound);
// Silences channels from the next samples read on: bit 0 left, bit 1 right.
void SetChannelsOff(Sound* sound, uint32_t channels);
// A line for the drive's log that the worker has to say (each said once);
// empty when it has nothing new.
std::string TakeNote(Sound* sound);
// The worker's CPU time and its life so far, in ms.
void WorkerTimes(Sound* sound, uint64_t& cpuMs, uint64_t& wallMs);

} // namespace pelavocd
