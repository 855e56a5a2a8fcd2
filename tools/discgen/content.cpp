// The content of generated discs and its decoders.
#include "tools/discgen/content.h"

#include <cmath>

namespace discgen {
namespace {

// Turns places on a disc into stereo samples and reads them back, in two independent schemes.
// CounterPair packs a sample number into the bits of a pair, and DecodeCounter unpacks the pairs
// and joins consecutive numbers into runs. TonePair names track and second by pitch, and
// DecodeTone finds them again by measuring the power at each candidate pitch. Writer and reader
// must agree on bit layout and pitches, so a change on one side needs its match on the other.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kToneAmplitude = 8000;
constexpr uint32_t kMaxTrack = 99;
constexpr uint32_t kSeconds = 100;

bool IsCounter(int16_t right) {
    return (static_cast<uint16_t>(right) & 0xF000) == 0x4000;
}

uint64_t CounterValue(int16_t left, int16_t right) {
    return uint64_t{static_cast<uint16_t>(right) & 0x0FFFu} << 16 | static_cast<uint16_t>(left);
}

int16_t Tone(double pitch, uint64_t sampleInSecond) {
    // The pitches of TrackPitch and SecondPitch are multiples of 20 Hz, so a second holds whole
    // cycles and the return to phase 0 makes no click.
    double phase = kTwoPi * pitch * static_cast<double>(sampleInSecond) / kSampleRate;
    return static_cast<int16_t>(std::lround(kToneAmplitude * std::sin(phase)));
}

// The power of one frequency over a channel (Goertzel), scaled by the length.
double Power(const int16_t* samples, uint64_t pairs, int channel, double pitch) {
    double k = 2 * std::cos(kTwoPi * pitch / kSampleRate);
    double s1 = 0, s2 = 0;
    for (uint64_t i = 0; i < pairs; ++i) {
        double s0 = samples[2 * i + channel] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return power / static_cast<double>(pairs) / static_cast<double>(pairs);
}

double ChannelPower(const int16_t* samples, uint64_t pairs, int channel) {
    double sum = 0;
    for (uint64_t i = 0; i < pairs; ++i) {
        double value = samples[2 * i + channel];
        sum += value * value;
    }
    return sum / static_cast<double>(pairs);
}

// The candidate (1-based) whose pitch holds most of the channel's power, or 0
// when none holds a clear share of it.
uint32_t Strongest(const int16_t* samples, uint64_t pairs, int channel, uint32_t candidates,
                   double (*pitch)(uint32_t), uint32_t first) {
    double total = ChannelPower(samples, pairs, channel);
    // Below a mean square of 1000 (about 32 RMS) the channel counts as silent, so faint noise
    // names no candidate.
    if (total < 1000) return 0;
    uint32_t best = 0;
    double bestPower = 0;
    for (uint32_t c = first; c < first + candidates; ++c) {
        double power = Power(samples, pairs, channel, pitch(c));
        if (power > bestPower) {
            bestPower = power;
            best = c;
        }
    }
    // A pure tone of mean power P gives a Goertzel power of about P / 2.
    return bestPower > total / 8 ? best + 1 - first : 0;
}

Span::Kind KindOf(int16_t left, int16_t right) {
    if (IsCounter(right)) return Span::Disc;
    return left == 0 && right == 0 ? Span::Silence : Span::Other;
}

} // namespace

// Disc sample 88200 is 0x15888, which gives left 0x5888 and right 0x4001.
void CounterPair(uint64_t n, int16_t& left, int16_t& right) {
    left = static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF));
    right = static_cast<int16_t>(0x4000 | (n >> 16 & 0x0FFF));
}

double TrackPitch(uint32_t track) {
    return 200.0 + 20.0 * track;
}

double SecondPitch(uint32_t second) {
    return 3000.0 + 20.0 * (second % kSeconds);
}

void TonePair(const Place& place, int16_t& left, int16_t& right) {
    // In a pregap the distance to INDEX 01 sets the phase, so the left tone keeps its pitch and
    // arrives there at phase 0.
    uint64_t sinceStart = static_cast<uint64_t>(place.sample < 0 ? -place.sample : place.sample);
    left = Tone(TrackPitch(place.track), sinceStart % kSampleRate);
    right = place.sample < 0 ? 0
                             : Tone(SecondPitch(static_cast<uint32_t>(sinceStart / kSampleRate)),
                                    sinceStart % kSampleRate);
}

std::vector<Span> DecodeCounter(const int16_t* samples, uint64_t pairs) {
    std::vector<Span> runs;
    for (uint64_t i = 0; i < pairs; ++i) {
        int16_t left = samples[2 * i], right = samples[2 * i + 1];
        Span::Kind kind = KindOf(left, right);
        uint64_t value = kind == Span::Disc ? CounterValue(left, right) : 0;
        // A jump in the numbers ends a run: 100, 101, 102, 500 gives a run of three from 100 and a
        // run of one from 500.
        if (!runs.empty()) {
            Span& last = runs.back();
            bool goesOn =
                last.kind == kind && (kind != Span::Disc || last.sample + last.count == value);
            if (goesOn) {
                ++last.count;
                continue;
            }
        }
        Span run;
        run.kind = kind;
        run.at = i;
        run.count = 1;
        run.sample = value;
        runs.push_back(run);
    }
    return runs;
}

Heard DecodeTone(const int16_t* samples, uint64_t pairs) {
    Heard heard;
    // ChannelPower and Power divide by the number of pairs.
    if (pairs == 0) return heard;
    heard.track = Strongest(samples, pairs, 0, kMaxTrack, TrackPitch, 1);
    uint32_t second = Strongest(samples, pairs, 1, kSeconds, SecondPitch, 0);
    // Strongest counts from 1 so that 0 can mean no tone; the result is shifted back because
    // second 0 is valid.
    heard.hasSecond = second != 0;
    heard.second = second != 0 ? second - 1 : 0;
    return heard;
}

} // namespace discgen
