// The render of a run: stretches of the image and silence, in stream samples.
#include "tools/linkcheck/render.h"

#include <algorithm>
#include <ostream>

#include "cddrive/wavwriter.h"

namespace linkcheck {
namespace {

constexpr uint32_t kChunkFrames = 75; // one second of audio per read
constexpr uint32_t kSampleBytes = 4;  // 16-bit stereo
constexpr uint32_t kStreamingSize = cddrive::kWavStreamingSize;

// The samples of the whole frames a stretch has played by nowMs.
uint64_t PlayedBy(const cddrive::Stretch& stretch, uint64_t nowMs) {
    uint64_t ms = nowMs > stretch.since ? nowMs - stretch.since : 0;
    return ms * cddrive::kFramesPerSecond / 1000 * cddrive::kSamplesPerFrame;
}

// The stream samples stretch i fills: from SampleAt(since), as many as it
// played. One that another play cut short plays up to that play's first
// sample. One that a pause or a stop cut short ends with the whole frames
// before the position the drive holds: a play that goes on from there (a
// resume) then neither repeats nor drops a sample.
uint64_t StretchSamples(const std::vector<cddrive::Stretch>& played, size_t i) {
    const cddrive::Stretch& stretch = played[i];
    uint64_t whole = uint64_t{stretch.end - stretch.from} * cddrive::kSamplesPerFrame;
    if (stretch.until == cddrive::kPlayedOut) return whole;
    bool overPlayed = i + 1 < played.size() && played[i + 1].since == stretch.until;
    uint64_t cut = overPlayed ? SampleAt(stretch.until) - SampleAt(stretch.since)
                              : PlayedBy(stretch, stretch.until);
    return std::min(whole, cut);
}

} // namespace

uint64_t SampleAt(uint64_t ms) {
    return (ms * cddrive::kSampleRate + 999) / 1000;
}

Renderer::Renderer(cddrive::Image& image, std::ostream& out, bool seekable)
    : discs_{{0, &image}}, out_(out), seekable_(seekable),
      buffer_(size_t{kChunkFrames} * cddrive::kBytesPerFrame) {}

bool Renderer::Put(const uint8_t* bytes, size_t count, std::string& error) {
    out_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (out_) return true;
    error = "the render cannot be written (disc full, or the reader went away)";
    return false;
}

bool Renderer::Start(std::string& error) {
    uint8_t header[44];
    cddrive::WavHeader(header, kStreamingSize);
    return Put(header, sizeof header, error);
}

bool Renderer::Silence(uint64_t until, std::string& error) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    while (written_ < until) {
        // Within the buffer: the count fits a size_t.
        size_t count = static_cast<size_t>(
            std::min<uint64_t>(until - written_, buffer_.size() / kSampleBytes));
        if (!Put(buffer_.data(), count * kSampleBytes, error)) return false;
        written_ += count;
    }
    return true;
}

void Renderer::ChangeDisc(uint64_t ms, cddrive::Image* image) {
    discs_.emplace_back(ms, image);
}

cddrive::Image* Renderer::ImageAt(uint64_t ms) const {
    cddrive::Image* image = nullptr;
    for (const auto& [since, disc] : discs_)
        if (since <= ms) image = disc;
    return image;
}

// count stream samples from the disc's absolute sample discSample on; silence
// with no disc's audio to read.
bool Renderer::Samples(cddrive::Image* image, uint64_t discSample, uint64_t count,
                       std::string& error) {
    if (!image) return Silence(written_ + count, error);
    while (count > 0) {
        uint64_t frame = discSample / cddrive::kSamplesPerFrame;
        uint64_t skip = discSample % cddrive::kSamplesPerFrame;
        size_t take = static_cast<size_t>(
            std::min<uint64_t>(count, uint64_t{kChunkFrames} * cddrive::kSamplesPerFrame - skip));
        uint32_t frames = static_cast<uint32_t>((skip + take + cddrive::kSamplesPerFrame - 1) /
                                                cddrive::kSamplesPerFrame);
        if (!image->Read(static_cast<uint32_t>(frame), frames, buffer_.data(), error)) {
            readFault_ = true;
            return false;
        }
        if (!Put(buffer_.data() + skip * kSampleBytes, take * kSampleBytes, error)) return false;
        written_ += take;
        discSample += take;
        count -= take;
    }
    return true;
}

bool Renderer::Advance(const std::vector<cddrive::Stretch>& played, uint64_t nowMs,
                       std::string& error) {
    uint64_t target = SampleAt(nowMs);
    while (written_ < target) {
        if (next_ >= played.size()) return Silence(target, error);
        const cddrive::Stretch& stretch = played[next_];
        uint64_t begin = SampleAt(stretch.since), end = begin + StretchSamples(played, next_);
        if (written_ >= end) {
            ++next_;
            continue;
        }
        if (written_ < begin) {
            if (!Silence(std::min(begin, target), error)) return false;
            continue;
        }
        // A frame still playing is put out once it is whole: a cut may yet
        // come before its end.
        uint64_t upTo = std::min(end, target);
        if (stretch.until == cddrive::kPlayedOut)
            upTo = std::min(upTo, begin + PlayedBy(stretch, nowMs));
        if (upTo <= written_) return true;
        uint64_t from = uint64_t{stretch.from} * cddrive::kSamplesPerFrame + (written_ - begin);
        if (!Samples(ImageAt(stretch.since), from, upTo - written_, error)) return false;
    }
    return true;
}

bool Renderer::Finish(const std::vector<cddrive::Stretch>& played, uint64_t endMs,
                      std::string& error) {
    if (!Advance(played, endMs, error)) return false;
    out_.flush();
    uint64_t bytes = written_ * kSampleBytes;
    if (!seekable_ || bytes > kStreamingSize - 36) return bool(out_);
    uint8_t header[44];
    cddrive::WavHeader(header, static_cast<uint32_t>(bytes));
    out_.seekp(0);
    if (!Put(header, sizeof header, error)) return false;
    out_.seekp(0, std::ios::end);
    out_.flush();
    return bool(out_);
}

} // namespace linkcheck
