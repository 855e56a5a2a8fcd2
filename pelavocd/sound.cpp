// The worker that owns the waveOut device. Everything below the lock's
// fields belongs to the worker thread alone.
//
// Once open, the device is never left without data: between stretches it gets
// short buffers of silence. A device that runs dry is stopped by the system,
// and the last tenth of a second that the sound server still held of the
// stretch before is lost; a stretch that follows a finished one is appended
// behind that silence instead, and only a stop, a pause or a play that cuts a
// stretch short resets the device.
#include "pelavocd/sound.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "cddrive/cddrive.h"
#include "cddrive/rip/image.h"
#include "cddrive/wavwriter.h"
#include "pelavocd/filetime.h"

namespace pelavocd {
namespace {

constexpr uint32_t kBuffers = 4;
constexpr uint32_t kFramesPerBuffer = 8; // 107 ms a buffer of the disc, 427 ms queued ahead
constexpr uint32_t kSilenceFrames = 2;   // 27 ms a buffer of silence between stretches
constexpr size_t kSilenceAhead = 2;      // buffers queued between stretches at most
constexpr DWORD kTickMs = 5;             // how stale a report may get
constexpr DWORD kStallMs = 2000;         // a position that stands this long while fed: lost
constexpr DWORD kFirstRetryMs = 250;     // a lost device is tried again after this,
constexpr DWORD kLastRetryMs = 4000;     // twice as long each time it stays away, up to this
constexpr uint32_t kSampleBytes = 4;
constexpr uint32_t kFrameSamples = cddrive::kSamplesPerFrame;

struct Buffer {
    WAVEHDR header{};
    std::vector<uint8_t> data;
    bool prepared = false;
    bool disc = false;  // holds samples of the current stream, not yet all copied
    uint64_t first = 0; // the stream's sample it begins with
};

// What the device plays: frames [from, to) of the disc, handed out up to
// next. A stream with no device to play it goes on by the wall clock from
// wallFrom at wallSince, so that a device that comes back takes it up where
// the play has got to.
struct Stream {
    bool active = false;
    bool held = false;    // paused, keeping its place
    bool onDevice = true; // false: counted on the wall clock
    uint32_t play = 0;    // the Play order it came from
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t next = 0;
    uint64_t played = 0;  // samples of it played, by the device's position
    uint64_t written = 0; // samples of it copied to the WAV file
    DWORD base = 0;       // the device's position at its first sample
    uint32_t heard = 0;   // the frame being heard, kept when the stream ends
    uint32_t wallFrom = 0;
    DWORD wallSince = 0;
};

// The device calls whose failure does not cost the device; each is said
// once for the process.
enum Call : uint32_t { kCallPosition, kCallUnprepare, kCallClose, kCallCount };
constexpr const char* kCallNames[kCallCount] = {"waveOutGetPosition", "waveOutUnprepareHeader",
                                                "waveOutClose"};

} // namespace

struct Sound {
    SoundSettings settings;
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;     // orders, and the device's completions
    HANDLE answered = nullptr; // a new order has been carried out
    HANDLE thread = nullptr;
    HMODULE module = nullptr; // the worker's hold on this DLL, let go as it exits
    DWORD started = 0;
    // Under the lock.
    OrderQueue orders;
    bool discChanged = false;
    std::shared_ptr<cddrive::Image> disc; // the new disc when discChanged
    bool quit = false;
    bool ended = false;    // the worker touches nothing of this any more
    bool orphaned = false; // nobody waits for the worker: it frees this itself
    Report report;
    std::deque<std::string> notes;
    volatile LONG channelsOff = 0; // set audio ... off: bit 0 left, bit 1 right
    // The worker's own.
    HWAVEOUT device = nullptr;
    bool live = false;
    bool paused = false; // the device is paused
    Buffer buffers[kBuffers];
    // Buffers a device that would not let go of them may still write to.
    std::vector<std::vector<uint8_t>> abandoned;
    std::deque<Buffer*> queue; // in the order written to the device
    DWORD handed = 0;          // the device's position once all it holds has played
    DWORD lastPosition = 0;
    DWORD stillSince = 0; // when the position last moved
    DWORD retryMs = kFirstRetryMs;
    DWORD retryAt = 0;
    Stream stream;
    cddrive::WavWriter wav;
    uint32_t taken = 0;
    uint32_t queueRanDry = 0;
    uint32_t saidCalls = 0;
    bool readFaultSaid = false;
};

namespace {

void Note(Sound& sound, const std::string& text) {
    EnterCriticalSection(&sound.lock);
    sound.notes.push_back(text);
    LeaveCriticalSection(&sound.lock);
}

std::string Said(const char* what, MMRESULT error) {
    return std::string(what) + " (error " + std::to_string(error) + ")";
}

// For calls whose failure leaves the device usable or already given up.
bool Check(Sound& sound, Call call, MMRESULT error) {
    if (error == MMSYSERR_NOERROR) return true;
    uint32_t bit = 1u << call;
    if ((sound.saidCalls & bit) == 0) Note(sound, Said(kCallNames[call], error) + " failed");
    sound.saidCalls |= bit;
    return false;
}

bool Later(DWORD now, DWORD then) {
    return static_cast<int32_t>(now - then) >= 0;
}

DWORD DevicePosition(Sound& sound) {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (!Check(sound, kCallPosition, waveOutGetPosition(sound.device, &time, sizeof time)))
        return sound.lastPosition;
    return time.wType == TIME_BYTES ? time.u.cb / kSampleBytes : time.u.sample;
}

// Gives the device back; buffers it would not release are never reused.
void CloseDevice(Sound& sound) {
    if (sound.device == nullptr) return;
    waveOutReset(sound.device); // closing next: its result changes nothing
    bool released = true;
    for (Buffer& buffer : sound.buffers) {
        if (!buffer.prepared) continue;
        released &=
            Check(sound, kCallUnprepare,
                  waveOutUnprepareHeader(sound.device, &buffer.header, sizeof buffer.header));
        buffer.prepared = false;
    }
    released &= Check(sound, kCallClose, waveOutClose(sound.device));
    if (!released)
        for (Buffer& buffer : sound.buffers)
            sound.abandoned.push_back(std::move(buffer.data));
    sound.device = nullptr;
    sound.queue.clear();
    sound.paused = false;
}

// Opens the device with its buffers; `say` tells why it cannot be had.
bool OpenDevice(Sound& sound, bool say) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = cddrive::kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kSampleBytes;
    format.nAvgBytesPerSec = cddrive::kSampleRate * kSampleBytes;
    MMRESULT error = waveOutOpen(&sound.device, WAVE_MAPPER, &format,
                                 reinterpret_cast<DWORD_PTR>(sound.wake), 0, CALLBACK_EVENT);
    if (error != MMSYSERR_NOERROR) {
        sound.device = nullptr;
        if (say)
            Note(sound,
                 Said("no audio device for 44.1 kHz 16-bit stereo: the drive plays in silence",
                      error));
        return false;
    }
    for (Buffer& buffer : sound.buffers) {
        buffer.data.assign(kFramesPerBuffer * cddrive::kBytesPerFrame, 0);
        buffer.header = WAVEHDR{};
        buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.data.data());
        buffer.header.dwBufferLength = static_cast<DWORD>(buffer.data.size());
        error = waveOutPrepareHeader(sound.device, &buffer.header, sizeof buffer.header);
        buffer.prepared = error == MMSYSERR_NOERROR;
        if (!buffer.prepared) {
            if (say)
                Note(sound,
                     Said("the audio device takes no buffers: the drive plays in silence", error));
            CloseDevice(sound);
            return false;
        }
    }
    sound.handed = sound.lastPosition = DevicePosition(sound);
    sound.stillSince = GetTickCount();
    return true;
}

uint64_t Samples(const Buffer& buffer) {
    return buffer.header.dwBufferLength / kSampleBytes;
}

// The frame being heard: by the device's position, or by the wall clock for
// a stream without a device; `to` once all is heard.
uint32_t HeardFrame(const Sound& sound) {
    const Stream& stream = sound.stream;
    if (!stream.active) return stream.heard;
    uint64_t frames;
    if (stream.onDevice) {
        frames = stream.played / kFrameSamples;
    } else if (stream.held) {
        frames = 0;
    } else {
        int32_t ms = static_cast<int32_t>(GetTickCount() - stream.wallSince);
        frames = ms > 0 ? uint64_t(ms) * cddrive::kFramesPerSecond / 1000 : 0;
    }
    uint32_t start = stream.onDevice ? stream.from : stream.wallFrom;
    return start + static_cast<uint32_t>(std::min<uint64_t>(frames, stream.to - start));
}

bool Finished(const Sound& sound) {
    const Stream& stream = sound.stream;
    if (!stream.active) return false;
    if (!stream.onDevice) return HeardFrame(sound) >= stream.to;
    return stream.next == stream.to &&
           stream.played >= uint64_t{stream.to - stream.from} * kFrameSamples;
}

// Copies to the WAV file what the device has played of the stream's queued
// buffers, up to the stream's sample upTo.
void CopyPlayed(Sound& sound, uint64_t upTo) {
    Stream& stream = sound.stream;
    for (Buffer* buffer : sound.queue) {
        if (!buffer->disc) continue;
        uint64_t from = std::max(stream.written, buffer->first);
        uint64_t to = std::min(upTo, buffer->first + Samples(*buffer));
        if (to <= from) continue;
        // Within one buffer: both fit a size_t.
        size_t offset = static_cast<size_t>(from - buffer->first) * kSampleBytes;
        cddrive::AppendWav(sound.wav, buffer->data.data() + offset,
                           static_cast<size_t>(to - from) * kSampleBytes);
        stream.written = to;
    }
}

// The device is given up; its stream goes on by the wall clock from the
// frame last heard, and the device is tried again later.
void Lose(Sound& sound, const std::string& why) {
    Note(sound, why + ": the drive plays on in silence");
    Stream& stream = sound.stream;
    if (stream.active && stream.onDevice) {
        DWORD now = GetTickCount();
        stream.wallFrom = HeardFrame(sound);
        // The driver's clock left the audio once the position had stood a
        // while: the wall clock counts from there, for both.
        bool stood = now - sound.stillSince > kQuietMs;
        stream.wallSince = stood ? sound.stillSince + kQuietMs : now;
        stream.onDevice = false;
    }
    CloseDevice(sound);
    sound.live = false;
    sound.retryAt = GetTickCount() + sound.retryMs;
}

void Refresh(Sound& sound) {
    DWORD position = DevicePosition(sound);
    if (position != sound.lastPosition) sound.stillSince = GetTickCount();
    sound.lastPosition = position;
    Stream& stream = sound.stream;
    // Held, the stream stands where it stopped, whatever the server still
    // says it takes back or plays out.
    if (!stream.active || !stream.onDevice || sound.paused) return;
    int32_t played = static_cast<int32_t>(position - stream.base);
    stream.played = played > 0 ? static_cast<uint64_t>(played) : 0;
}

void Fill(Sound& sound);

// Empties the device at once, as a stop does, and gives it silence to start
// again on: a device loses the first few ms it is given.
void Reset(Sound& sound) {
    MMRESULT error = waveOutReset(sound.device);
    if (error == MMSYSERR_NOERROR && sound.paused) error = waveOutRestart(sound.device);
    if (error != MMSYSERR_NOERROR) {
        Lose(sound, Said("the audio device would not stop", error));
        return;
    }
    sound.paused = false;
    sound.queue.clear();
    sound.handed = sound.lastPosition = DevicePosition(sound);
    sound.stillSince = GetTickCount();
    Fill(sound);
}

// A stream from `from` on, on the device when there is one.
void StartStream(Sound& sound, uint32_t from, uint32_t to, uint32_t play) {
    Stream& stream = sound.stream;
    stream = Stream{};
    stream.active = true;
    stream.play = play;
    stream.onDevice = sound.live;
    stream.from = stream.next = stream.heard = stream.wallFrom = from;
    stream.to = std::max(from, to);
    stream.base = sound.handed; // behind what the device holds yet: silence at most
    stream.wallSince = GetTickCount();
}

// Ends the stream; what the device played of it goes to the WAV. One that
// has played out leaves the device as it is: the server may still be
// sounding its last samples.
void Drop(Sound& sound) {
    Stream& stream = sound.stream;
    if (!stream.active) return;
    if (!stream.onDevice) {
        stream.heard = HeardFrame(sound);
        stream.active = stream.held = false;
        return;
    }
    Refresh(sound);
    bool finished = Finished(sound);
    CopyPlayed(sound, stream.played);
    stream.heard = HeardFrame(sound);
    stream.active = stream.held = false;
    for (Buffer* buffer : sound.queue)
        buffer->disc = false;
    if (!finished || sound.paused) Reset(sound);
}

// Orders are states: a hold that finds its stream played out (a stop, then
// a pause, came between two looks) has nothing to hold.
void Hold(Sound& sound) {
    Stream& stream = sound.stream;
    if (!stream.active || stream.held) return;
    if (stream.onDevice) Refresh(sound);
    if (Finished(sound)) {
        Drop(sound);
        return;
    }
    if (!stream.onDevice) {
        stream.wallFrom = HeardFrame(sound);
        stream.held = true;
        return;
    }
    MMRESULT error = waveOutPause(sound.device);
    if (error != MMSYSERR_NOERROR) {
        Lose(sound, Said("the audio device would not pause", error));
        Hold(sound); // on the wall clock now
        return;
    }
    Refresh(sound);
    sound.paused = stream.held = true;
}

// A play that begins where a held stream stands, and reaches at least as far
// as it has queued, goes on in the same stream: nothing lost or repeated.
bool Resume(Sound& sound, const Order& order) {
    Stream& stream = sound.stream;
    if (!stream.active || !stream.held || stream.onDevice != sound.live ||
        order.from != HeardFrame(sound) || order.to < stream.next)
        return false;
    stream.to = order.to;
    stream.play = order.serial;
    stream.held = false;
    if (!stream.onDevice) {
        stream.wallSince = GetTickCount();
        return true;
    }
    sound.paused = false;
    sound.stillSince = GetTickCount();
    MMRESULT error = waveOutRestart(sound.device);
    if (error != MMSYSERR_NOERROR) Lose(sound, Said("the audio device would not go on", error));
    return true;
}

void Begin(Sound& sound, const Order& order) {
    if (Resume(sound, order)) return;
    Drop(sound);
    StartStream(sound, order.from, order.to, order.serial);
}

void Carry(Sound& sound, const Order& order) {
    switch (order.kind) {
    case OrderKind::Drop:
        Drop(sound);
        break;
    case OrderKind::Hold:
        Hold(sound);
        break;
    case OrderKind::Play:
        Begin(sound, order);
        break;
    }
}

// Takes back the buffers the device has finished, copying them to the WAV.
// Every buffer played out in a stretch not yet played out: the queue ran dry.
void Reclaim(Sound& sound) {
    bool hadQueue = !sound.queue.empty();
    while (!sound.queue.empty() && (sound.queue.front()->header.dwFlags & WHDR_DONE) != 0) {
        Buffer* buffer = sound.queue.front();
        if (buffer->disc) CopyPlayed(sound, buffer->first + Samples(*buffer));
        sound.queue.pop_front();
    }
    if (hadQueue && sound.queue.empty() && sound.stream.active && sound.stream.onDevice &&
        !Finished(sound))
        ++sound.queueRanDry;
}

// Silences the channels set off in samples of 16-bit stereo, left first.
void Mute(const Sound& sound, uint8_t* out, size_t bytes) {
    LONG off = sound.channelsOff;
    for (size_t at = 0; off != 0 && at + 4 <= bytes; at += 4)
        for (int channel = 0; channel < 2; ++channel)
            if ((off & (1 << channel)) != 0) out[at + 2 * channel] = out[at + 2 * channel + 1] = 0;
}

void ReadFrames(Sound& sound, uint32_t first, uint32_t count, uint8_t* out) {
    std::string error;
    cddrive::Image* image = sound.settings.image.get();
    if (image != nullptr && image->Read(first, count, out, error))
        return Mute(sound, out, size_t{count} * cddrive::kBytesPerFrame);
    std::fill_n(out, size_t{count} * cddrive::kBytesPerFrame, uint8_t{0});
    if (image != nullptr && !sound.readFaultSaid) {
        sound.readFaultSaid = true;
        Note(sound, "reading the image: " + error + " (silence instead)");
    }
}

Buffer* FreeBuffer(Sound& sound) {
    for (Buffer& buffer : sound.buffers)
        if (std::find(sound.queue.begin(), sound.queue.end(), &buffer) == sound.queue.end())
            return &buffer;
    return nullptr;
}

// The next buffer: the stream's frames while it has any left to hand out,
// else silence, a little of it ahead. False when nothing is to be written.
bool Load(Sound& sound, Buffer& buffer) {
    Stream& stream = sound.stream;
    if (stream.active && stream.onDevice && stream.next < stream.to) {
        uint32_t count = std::min(kFramesPerBuffer, stream.to - stream.next);
        ReadFrames(sound, stream.next, count, buffer.data.data());
        buffer.header.dwBufferLength = count * cddrive::kBytesPerFrame;
        buffer.disc = true;
        buffer.first = uint64_t{stream.next - stream.from} * kFrameSamples;
        stream.next += count;
        return true;
    }
    if (sound.queue.size() >= kSilenceAhead) return false;
    std::fill_n(buffer.data.begin(), kSilenceFrames * cddrive::kBytesPerFrame, uint8_t{0});
    buffer.header.dwBufferLength = kSilenceFrames * cddrive::kBytesPerFrame;
    buffer.disc = false;
    return true;
}

void Fill(Sound& sound) {
    while (sound.live && !sound.paused) {
        Buffer* buffer = FreeBuffer(sound);
        if (buffer == nullptr || !Load(sound, *buffer)) return;
        buffer->header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        MMRESULT error = waveOutWrite(sound.device, &buffer->header, sizeof buffer->header);
        if (error != MMSYSERR_NOERROR) {
            Lose(sound, Said("the audio device refused a buffer", error));
            return;
        }
        sound.queue.push_back(buffer);
        sound.handed += static_cast<DWORD>(Samples(*buffer));
    }
}

void Watch(Sound& sound) {
    if (!sound.paused && !sound.queue.empty() && GetTickCount() - sound.stillSince > kStallMs)
        Lose(sound, "the audio device stopped playing");
}

// A stream that went on by the wall clock while the device was away goes
// back onto it where the play has got to.
void Rejoin(Sound& sound) {
    Stream& stream = sound.stream;
    if (!stream.active || stream.onDevice || stream.held) return;
    uint32_t frame = HeardFrame(sound);
    if (frame < stream.to) StartStream(sound, frame, stream.to, stream.play);
}

// Opens the device again once its back-off has passed.
void TryAgain(Sound& sound) {
    DWORD now = GetTickCount();
    if (!Later(now, sound.retryAt)) return;
    if (!OpenDevice(sound, false)) {
        sound.retryMs = std::min(2 * sound.retryMs, kLastRetryMs);
        sound.retryAt = now + sound.retryMs;
        return;
    }
    sound.live = true;
    sound.retryMs = kFirstRetryMs;
    Note(sound, "the audio device is back");
    Fill(sound); // silence first
    Rejoin(sound);
}

void Upkeep(Sound& sound) {
    if (!sound.live) {
        if (sound.settings.device) TryAgain(sound);
        return;
    }
    Refresh(sound);
    Reclaim(sound);
    Fill(sound);
    if (sound.live) Watch(sound);
}

void Publish(Sound& sound) {
    DWORD now = GetTickCount();
    EnterCriticalSection(&sound.lock);
    sound.report.serial = sound.taken;
    sound.report.play = sound.stream.play;
    sound.report.live = sound.live;
    sound.report.stalled =
        sound.live && !sound.paused && !sound.queue.empty() && now - sound.stillSince >= kQuietMs;
    sound.report.frame = HeardFrame(sound);
    sound.report.queueRanDry = sound.queueRanDry;
    sound.report.beat = now;
    LeaveCriticalSection(&sound.lock);
}

// The orders posted since the last look, oldest first; true on the quit.
bool TakeOrders(Sound& sound, std::deque<Order>& orders) {
    EnterCriticalSection(&sound.lock);
    orders.swap(sound.orders.pending);
    // The new disc before the orders that follow its swap; the frames of the
    // old one already queued are played or dropped as they were.
    if (sound.discChanged) sound.settings.image = std::move(sound.disc);
    sound.discChanged = false;
    bool quit = sound.quit;
    LeaveCriticalSection(&sound.lock);
    return quit;
}

void Start(Sound& sound) {
    if (!sound.settings.wavPath.empty() && !cddrive::OpenWav(sound.wav, sound.settings.wavPath))
        Note(sound, "cannot write " + sound.settings.wavPath);
    if (!sound.settings.device) {
        Note(sound, "sound is off: the drive plays in silence");
        return;
    }
    sound.live = OpenDevice(sound, true);
    sound.retryAt = GetTickCount() + sound.retryMs;
    // Silence first: a device loses the first few ms it is given.
    Fill(sound);
}

void Finish(Sound& sound) {
    if (sound.live && sound.stream.active && sound.stream.onDevice) {
        Refresh(sound);
        CopyPlayed(sound, sound.stream.played);
    }
    CloseDevice(sound);
    cddrive::CloseWav(sound.wav);
}

void Free(Sound* sound) {
    if (sound->thread != nullptr) CloseHandle(sound->thread);
    if (sound->wake != nullptr) CloseHandle(sound->wake);
    if (sound->answered != nullptr) CloseHandle(sound->answered);
    DeleteCriticalSection(&sound->lock);
    delete sound;
}

DWORD WINAPI Work(void* parameter) {
    Sound& sound = *static_cast<Sound*>(parameter);
    Start(sound);
    std::deque<Order> orders;
    for (;;) {
        WaitForSingleObject(sound.wake, kTickMs);
        if (TakeOrders(sound, orders)) break;
        bool fresh = !orders.empty();
        for (const Order& order : orders) {
            Carry(sound, order);
            sound.taken = order.serial;
        }
        orders.clear();
        Upkeep(sound);
        Publish(sound);
        if (fresh) SetEvent(sound.answered);
    }
    Finish(sound);
    HMODULE module = sound.module;
    EnterCriticalSection(&sound.lock);
    sound.ended = true;
    bool orphaned = sound.orphaned;
    LeaveCriticalSection(&sound.lock);
    if (orphaned) Free(&sound);
    // The DLL may have been let go by winmm while this ran: its code stays
    // until this last call returns to the system.
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

} // namespace

Sound* StartSound(const SoundSettings& settings) {
    Sound* sound = new Sound;
    sound->settings = settings;
    InitializeCriticalSection(&sound->lock);
    sound->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    sound->answered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    sound->started = GetTickCount();
    // The worker holds the DLL loaded while it lives.
    bool pinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<LPCSTR>(reinterpret_cast<uintptr_t>(&Work)),
                                     &sound->module) != 0;
    if (pinned && sound->wake != nullptr && sound->answered != nullptr)
        sound->thread = CreateThread(nullptr, 0, Work, sound, 0, nullptr);
    if (sound->thread != nullptr) return sound;
    if (pinned) FreeLibrary(sound->module);
    Free(sound);
    return nullptr;
}

bool StopSound(Sound* sound, uint32_t timeoutMs) {
    if (sound == nullptr) return true;
    EnterCriticalSection(&sound->lock);
    sound->quit = true;
    LeaveCriticalSection(&sound->lock);
    SetEvent(sound->wake);
    WaitForSingleObject(sound->thread, timeoutMs);
    EnterCriticalSection(&sound->lock);
    bool ended = sound->ended;
    sound->orphaned = !ended;
    LeaveCriticalSection(&sound->lock);
    if (ended) Free(sound);
    return ended;
}

void SetChannelsOff(Sound* sound, uint32_t channels) {
    InterlockedExchange(&sound->channelsOff, static_cast<LONG>(channels));
}

void SetDisc(Sound* sound, std::shared_ptr<cddrive::Image> image) {
    EnterCriticalSection(&sound->lock);
    sound->disc = std::move(image);
    sound->discChanged = true;
    LeaveCriticalSection(&sound->lock);
    SetEvent(sound->wake);
}

uint32_t Post(Sound* sound, const Order& order) {
    EnterCriticalSection(&sound->lock);
    uint32_t serial = Push(sound->orders, order);
    LeaveCriticalSection(&sound->lock);
    SetEvent(sound->wake);
    return serial;
}

bool Await(Sound* sound, uint32_t serial, uint32_t timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (static_cast<int32_t>(Read(sound).serial - serial) >= 0) return true;
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return false;
        WaitForSingleObject(sound->answered, timeoutMs - spent);
    }
}

Report Read(Sound* sound) {
    EnterCriticalSection(&sound->lock);
    Report report = sound->report;
    LeaveCriticalSection(&sound->lock);
    return report;
}

std::string TakeNote(Sound* sound) {
    EnterCriticalSection(&sound->lock);
    std::string note;
    if (!sound->notes.empty()) {
        note = sound->notes.front();
        sound->notes.pop_front();
    }
    LeaveCriticalSection(&sound->lock);
    return note;
}

void WorkerTimes(Sound* sound, uint64_t& cpuMs, uint64_t& wallMs) {
    FILETIME created, exited, kernel, user;
    cpuMs = 0;
    if (GetThreadTimes(sound->thread, &created, &exited, &kernel, &user))
        cpuMs = FileTimeMs(kernel) + FileTimeMs(user);
    wallMs = GetTickCount() - sound->started;
}

} // namespace pelavocd
