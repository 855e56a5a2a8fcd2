// What the generated test discs hold: samples that say where they are, and
// the decoders that read a place back from a render or a recording.
//
// Two kinds of content:
// - counter: each stereo sample carries its own absolute disc sample number
//   (frame * 588 + sample in the frame), so a render can be checked sample by
//   sample: left is the number's low 16 bits, right 0x4000 plus its high bits
//   (numbers below 2^28, about 101 minutes). Digital silence never decodes as
//   a place. It is loud noise to the ear.
// - tone: a tone on each channel, for what goes through a sound server and is
//   recorded again. Left: 200 + 20 * track Hz; right: 3000 + 20 * (second of
//   the track modulo 100) Hz, counted from the track's INDEX 01; in a pregap
//   the right channel is silent. Each second starts its tones at phase 0.
#pragma once

#include <cstdint>
#include <vector>

namespace discgen {

enum class Content { Counter, Tone };

inline constexpr uint32_t kSamplesPerFrame = 588;
inline constexpr uint32_t kSampleRate = 44100;
inline constexpr uint64_t kCounterLimit = uint64_t{1} << 28;

// Where a disc sample lies for the tone: its track and its sample from the
// track's INDEX 01 (negative in the track's pregap).
struct Place {
    uint32_t track = 1;
    int64_t sample = 0;
};

// The left and right samples of the counter at absolute disc sample n.
void CounterPair(uint64_t n, int16_t& left, int16_t& right);
// The left and right samples of the tone at a place.
void TonePair(const Place& place, int16_t& left, int16_t& right);
double TrackPitch(uint32_t track);
double SecondPitch(uint32_t second);

// A stretch of a decoded stream: `count` stereo samples from stream sample
// `at`, holding disc samples from `sample` on (consecutive), or silence, or
// anything else.
struct Span {
    enum Kind { Disc, Silence, Other } kind = Other;
    uint64_t at = 0;
    uint64_t count = 0;
    uint64_t sample = 0; // Disc: the disc sample at `at`
};

// Splits interleaved 16-bit stereo samples (pairs of them) into runs of
// counter content, silence and the rest.
std::vector<Span> DecodeCounter(const int16_t* samples, uint64_t pairs);

// One window of a tone recording: the track and second its tones name, 0 for
// a channel with no clear tone.
struct Heard {
    uint32_t track = 0;
    uint32_t second = 0; // valid when hasSecond
    bool hasSecond = false;
};

// The tones of `pairs` stereo samples (a tenth of a second or more reads best).
Heard DecodeTone(const int16_t* samples, uint64_t pairs);

} // namespace discgen
