// The drive's sound: one worker thread owns the waveOut device (44.1 kHz,
// 16-bit stereo, the system's mapper, completions signalled on an event),
// keeps a few small buffers queued ahead of what is heard, and reports which
// frame the device is playing. The driver posts it orders and reads its
// reports; it never touches the device itself, and the worker never touches
// the drive model.
//
// Losing the device is a state, not a failure: with no device, a device that
// refuses the format, or one that stops playing, the worker reports itself
// silent and the driver's clock goes on without it.
#pragma once

#include <cstdint>
#include <string>

namespace cddrive {
class Image;
}

namespace pelavocd {

enum class OrderKind {
    Drop, // end the sound at once and forget what was queued
    Hold, // stop the sound at once, keeping the place to go on from
    Play, // sound frames [from, to) of the disc (absolute addresses)
};

struct Order {
    OrderKind kind = OrderKind::Drop;
    uint32_t from = 0;
    uint32_t to = 0;
};

struct Report {
    uint32_t serial = 0; // the latest order the worker has carried out
    bool live = false;   // the device sounds what it is given
    uint32_t frame = 0;  // the frame being heard; `to` once a play has all been heard
    uint32_t underruns = 0;
    uint32_t beat = 0; // the system's tick count when the worker wrote it
};

struct SoundSettings {
    cddrive::Image* image = nullptr; // the disc's audio (the drive keeps it); null: silence
    std::string wavPath;             // where to copy what the device plays; empty: nowhere
    bool device = true;              // false: no device is opened, the drive plays in silence
};

struct Sound;

// Starts the worker; null only when no thread can be made.
Sound* StartSound(const SoundSettings& settings);
// Ends the worker, closes the device and the WAV file.
void StopSound(Sound* sound);
// Hands the worker an order; returns its serial (serials grow by one).
uint32_t Post(Sound* sound, const Order& order);
// Waits until the worker has carried out the order of that serial, at most
// timeoutMs; false when it has not.
bool Await(Sound* sound, uint32_t serial, uint32_t timeoutMs);
Report Read(Sound* sound);
// A line for the drive's log that the worker has to say (each said once);
// empty when it has nothing new.
std::string TakeNote(Sound* sound);
// The worker's CPU time and its life so far, in ms.
void WorkerTimes(Sound* sound, uint64_t& cpuMs, uint64_t& wallMs);

} // namespace pelavocd
