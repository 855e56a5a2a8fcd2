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

#include "cddrive/rip/image.h"
#include "cddrive/wavwriter.h"

namespace pelavocd {
namespace {

constexpr uint32_t kBuffers = 4;
constexpr uint32_t kFramesPerBuffer = 8; // 107 ms a buffer of the disc, 427 ms queued ahead
constexpr uint32_t kSilenceFrames = 2;   // 27 ms a buffer of silence between stretches
constexpr size_t kSilenceAhead = 2;      // buffers queued between stretches at most
constexpr DWORD kTickMs = 5;             // how stale a report may get
constexpr DWORD kStallMs = 2000;         // a position that stands this long while fed: lost
constexpr DWORD kCloseSettleMs = 200;    // for the server's connection to close
constexpr uint32_t kSampleBytes = 4;
constexpr uint32_t kFrameSamples = cddrive::kSamplesPerFrame;

struct Buffer {
    WAVEHDR header{};
    std::vector<uint8_t> data;
    bool prepared = false;
    bool disc = false;  // holds samples of the current stream, not yet all copied
    uint64_t first = 0; // the stream's sample it begins with
};

// What the device plays: frames [from, to) of the disc, handed out up to next.
struct Stream {
    bool active = false;
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t next = 0;
    uint64_t played = 0;  // samples of it played, by the device's position
    uint64_t written = 0; // samples of it copied to the WAV file
    DWORD base = 0;       // the device's position at its first sample
    uint32_t heard = 0;   // the frame being heard, kept when the stream ends
};

} // namespace

struct Sound {
    SoundSettings settings;
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;     // orders, and the device's completions
    HANDLE answered = nullptr; // a new order has been carried out
    HANDLE thread = nullptr;
    DWORD started = 0;
    // Under the lock.
    Order order;
    uint32_t serial = 0;
    bool quit = false;
    Report report;
    std::deque<std::string> notes;
    // The worker's own.
    HWAVEOUT device = nullptr;
    bool live = false;
    bool paused = false;
    Buffer buffers[kBuffers];
    std::deque<Buffer*> queue; // in the order written to the device
    DWORD handed = 0;          // the device's position once all it holds has played
    DWORD lastPosition = 0;
    DWORD stillSince = 0; // when the position last moved
    Stream stream;
    cddrive::WavWriter wav;
    uint32_t taken = 0;
    uint32_t underruns = 0;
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

DWORD DevicePosition(Sound& sound) {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(sound.device, &time, sizeof time) != MMSYSERR_NOERROR)
        return sound.lastPosition;
    return time.wType == TIME_BYTES ? time.u.cb / kSampleBytes : time.u.sample;
}

bool OpenDevice(Sound& sound) {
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
        Note(sound,
             Said("no audio device for 44.1 kHz 16-bit stereo: the drive plays in silence", error));
        return false;
    }
    for (Buffer& buffer : sound.buffers) {
        buffer.data.assign(kFramesPerBuffer * cddrive::kBytesPerFrame, 0);
        buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.data.data());
        buffer.header.dwBufferLength = static_cast<DWORD>(buffer.data.size());
        buffer.prepared = waveOutPrepareHeader(sound.device, &buffer.header,
                                               sizeof buffer.header) == MMSYSERR_NOERROR;
        if (!buffer.prepared) {
            Note(sound, "the audio device takes no buffers: the drive plays in silence");
            return false;
        }
    }
    sound.handed = sound.lastPosition = DevicePosition(sound);
    sound.stillSince = GetTickCount();
    return true;
}

void CloseDevice(Sound& sound) {
    if (sound.device == nullptr) return;
    waveOutReset(sound.device);
    for (Buffer& buffer : sound.buffers)
        if (buffer.prepared)
            waveOutUnprepareHeader(sound.device, &buffer.header, sizeof buffer.header);
    waveOutClose(sound.device);
    sound.device = nullptr;
    sound.queue.clear();
    // Under Wine the sound server's connection finishes closing on a thread
    // of its own; a process that ends at once can crash in it (seen as a
    // segmentation fault at exit, now and then, on a loaded machine).
    Sleep(kCloseSettleMs);
}

uint64_t Samples(const Buffer& buffer) {
    return buffer.header.dwBufferLength / kSampleBytes;
}

bool Finished(const Sound& sound) {
    const Stream& stream = sound.stream;
    return stream.active && stream.next == stream.to &&
           stream.played >= uint64_t{stream.to - stream.from} * kFrameSamples;
}

// The frame being heard, by the device's position; `to` once all is heard.
uint32_t HeardFrame(const Sound& sound) {
    const Stream& stream = sound.stream;
    if (!stream.active) return stream.heard;
    uint64_t frames = std::min<uint64_t>(stream.played / kFrameSamples, stream.to - stream.from);
    return stream.from + static_cast<uint32_t>(frames);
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

void Lose(Sound& sound, const std::string& why) {
    Note(sound, why + ": the drive plays on in silence");
    sound.stream.heard = HeardFrame(sound);
    sound.stream.active = false;
    CloseDevice(sound);
    sound.live = false;
}

void Refresh(Sound& sound) {
    DWORD position = DevicePosition(sound);
    if (position != sound.lastPosition) sound.stillSince = GetTickCount();
    sound.lastPosition = position;
    Stream& stream = sound.stream;
    // Held, the stream stands where it stopped, whatever the server still
    // says it takes back or plays out.
    if (!stream.active || sound.paused) return;
    int32_t played = static_cast<int32_t>(position - stream.base);
    stream.played = played > 0 ? static_cast<uint64_t>(played) : 0;
}

void Fill(Sound& sound);

// Empties the device at once, as a stop does, and gives it silence to start
// again on: a device loses the first few ms it is given.
void Reset(Sound& sound) {
    waveOutReset(sound.device);
    if (sound.paused) waveOutRestart(sound.device);
    sound.paused = false;
    sound.queue.clear();
    sound.handed = sound.lastPosition = DevicePosition(sound);
    sound.stillSince = GetTickCount();
    Fill(sound);
}

// Ends the stream; what the device played of it goes to the WAV. One that
// has played out leaves the device as it is: the server may still be
// sounding its last samples.
void Drop(Sound& sound) {
    Stream& stream = sound.stream;
    if (!stream.active) return;
    Refresh(sound);
    bool finished = Finished(sound);
    CopyPlayed(sound, stream.played);
    stream.heard = HeardFrame(sound);
    stream.active = false;
    for (Buffer* buffer : sound.queue)
        buffer->disc = false;
    if (!finished || sound.paused) Reset(sound);
}

// Orders are states, the latest wins: a hold that finds its stream played
// out (a stop, then a pause, came between two looks) has nothing to hold.
void Hold(Sound& sound) {
    if (!sound.stream.active || sound.paused) return;
    Refresh(sound);
    if (Finished(sound)) {
        Drop(sound);
        return;
    }
    waveOutPause(sound.device);
    Refresh(sound);
    sound.paused = true;
}

// A play that begins where a held stream stands, and reaches at least as far
// as it has queued, goes on in the same stream: nothing lost or repeated.
bool Resume(Sound& sound, const Order& order) {
    Stream& stream = sound.stream;
    if (!stream.active || !sound.paused || order.from != HeardFrame(sound) ||
        order.to < stream.next)
        return false;
    stream.to = order.to;
    sound.paused = false;
    waveOutRestart(sound.device);
    sound.stillSince = GetTickCount();
    return true;
}

void Begin(Sound& sound, const Order& order) {
    if (Resume(sound, order)) return;
    Drop(sound);
    Stream& stream = sound.stream;
    stream = Stream{};
    stream.active = true;
    stream.from = stream.next = stream.heard = order.from;
    stream.to = std::max(order.from, order.to);
    stream.base = sound.handed; // behind what the device holds yet: silence at most
}

void Carry(Sound& sound, const Order& order) {
    if (!sound.live) {
        sound.stream.heard = order.from;
        return;
    }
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
// A device that ran dry in a stretch not yet played out is an underrun.
void Reclaim(Sound& sound) {
    bool hadQueue = !sound.queue.empty();
    while (!sound.queue.empty() && (sound.queue.front()->header.dwFlags & WHDR_DONE) != 0) {
        Buffer* buffer = sound.queue.front();
        if (buffer->disc) CopyPlayed(sound, buffer->first + Samples(*buffer));
        sound.queue.pop_front();
    }
    if (hadQueue && sound.queue.empty() && sound.stream.active && !Finished(sound))
        ++sound.underruns;
}

void ReadFrames(Sound& sound, uint32_t first, uint32_t count, uint8_t* out) {
    std::string error;
    if (sound.settings.image != nullptr && sound.settings.image->Read(first, count, out, error))
        return;
    std::fill_n(out, size_t{count} * cddrive::kBytesPerFrame, uint8_t{0});
    if (sound.settings.image != nullptr && !sound.readFaultSaid) {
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
    if (stream.active && stream.next < stream.to) {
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
    while (!sound.paused) {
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

void Publish(Sound& sound) {
    EnterCriticalSection(&sound.lock);
    sound.report.serial = sound.taken;
    sound.report.live = sound.live;
    sound.report.frame = HeardFrame(sound);
    sound.report.underruns = sound.underruns;
    sound.report.beat = GetTickCount();
    LeaveCriticalSection(&sound.lock);
}

DWORD WINAPI Work(void* parameter) {
    Sound& sound = *static_cast<Sound*>(parameter);
    if (!sound.settings.wavPath.empty() && !cddrive::OpenWav(sound.wav, sound.settings.wavPath))
        Note(sound, "cannot write " + sound.settings.wavPath);
    if (sound.settings.device)
        sound.live = OpenDevice(sound);
    else
        Note(sound, "sound is off: the drive plays in silence");
    if (!sound.live) CloseDevice(sound);
    // Silence first: a device loses the first few ms it is given.
    if (sound.live) Fill(sound);
    for (;;) {
        WaitForSingleObject(sound.wake, kTickMs);
        EnterCriticalSection(&sound.lock);
        bool quit = sound.quit;
        Order order = sound.order;
        uint32_t serial = sound.serial;
        LeaveCriticalSection(&sound.lock);
        if (quit) break;
        bool fresh = serial != sound.taken;
        if (fresh) Carry(sound, order);
        sound.taken = serial;
        if (sound.live) {
            Refresh(sound);
            Reclaim(sound);
            Fill(sound);
            if (sound.live) Watch(sound);
        }
        Publish(sound);
        if (fresh) SetEvent(sound.answered);
    }
    if (sound.live && sound.stream.active) {
        Refresh(sound);
        CopyPlayed(sound, sound.stream.played);
    }
    CloseDevice(sound);
    cddrive::CloseWav(sound.wav);
    return 0;
}

uint64_t FileTimeMs(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 10000;
}

} // namespace

Sound* StartSound(const SoundSettings& settings) {
    Sound* sound = new Sound;
    sound->settings = settings;
    InitializeCriticalSection(&sound->lock);
    sound->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    sound->answered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    sound->started = GetTickCount();
    if (sound->wake != nullptr && sound->answered != nullptr)
        sound->thread = CreateThread(nullptr, 0, Work, sound, 0, nullptr);
    if (sound->thread != nullptr) return sound;
    StopSound(sound);
    return nullptr;
}

void StopSound(Sound* sound) {
    if (sound == nullptr) return;
    if (sound->thread != nullptr) {
        EnterCriticalSection(&sound->lock);
        sound->quit = true;
        LeaveCriticalSection(&sound->lock);
        SetEvent(sound->wake);
        // A worker that does not end (its device hangs) keeps what it uses:
        // freeing that under it would crash the program at its exit.
        if (WaitForSingleObject(sound->thread, 10000) != WAIT_OBJECT_0) return;
        CloseHandle(sound->thread);
    }
    if (sound->wake != nullptr) CloseHandle(sound->wake);
    if (sound->answered != nullptr) CloseHandle(sound->answered);
    DeleteCriticalSection(&sound->lock);
    delete sound;
}

uint32_t Post(Sound* sound, const Order& order) {
    EnterCriticalSection(&sound->lock);
    sound->order = order;
    uint32_t serial = ++sound->serial;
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
