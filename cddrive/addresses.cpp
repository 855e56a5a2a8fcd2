/*
 * Converts between absolute disc frames and the position and length words of the three time
 * formats, and works out where a disc's tracks begin and end. All of it is computed from the table
 * of contents in the Drive, which is only read here. Decoding takes a word to a 64-bit frame by
 * the format's own helper and then through one range check against the disc; encoding splits a
 * frame into its fields again. Functions that index trackStart don't check for an empty list, so
 * their callers must make sure that a disc is loaded.
 */
#include "cddrive/addresses.h"

#include <algorithm>

namespace cddrive {
namespace {

bool TmsfToFrame(const Drive& drive, uint32_t word, uint64_t* frame) {
    uint32_t track = word & 0xFF;
    uint32_t second = word >> 16 & 0xFF;
    uint32_t frames = word >> 24;
    if (track < 1 || track > TrackCount(drive) || second >= 60 || frames >= kFramesPerSecond)
        return false;
    *frame = uint64_t{drive.trackStart[track - 1]} + Frames(word >> 8 & 0xFF, second, frames);
    return true;
}

bool MsfToFrame(uint32_t word, uint64_t* frame) {
    uint32_t second = word >> 8 & 0xFF;
    uint32_t frames = word >> 16 & 0xFF;
    if (second >= 60 || frames >= kFramesPerSecond) return false;
    *frame = Frames(word & 0xFF, second, frames);
    return true;
}

// The inverse of Milliseconds: the nearest frame to ms - 1.
uint64_t MillisecondsToFrame(uint32_t ms) {
    // Adding 500 before the division rounds to the nearest frame: 2001 gives (2000 * 75 + 500) /
    // 1000 = 150. Zero is handled apart because ms - 1 would wrap.
    return ms == 0 ? 0 : ((uint64_t{ms} - 1) * kFramesPerSecond + 500) / 1000;
}

uint32_t TmsfWord(const Drive& drive, uint32_t frame) {
    uint32_t track = TrackOf(drive, frame);
    uint32_t start = drive.trackStart[track - 1];
    return track | MsfWord(frame > start ? frame - start : 0) << 8;
}

} // namespace

bool Readable(const Drive& drive) {
    return drive.leadout != 0 && !drive.doorOpen;
}

uint32_t TrackCount(const Drive& drive) {
    return static_cast<uint32_t>(drive.trackStart.size());
}

uint32_t TrackEnd(const Drive& drive, uint32_t track) {
    return track < TrackCount(drive) ? drive.trackStart[track] : drive.leadout - 1;
}

uint32_t TrackLength(const Drive& drive, uint32_t track) {
    return TrackEnd(drive, track) - drive.trackStart[track - 1];
}

uint32_t DiscLength(const Drive& drive) {
    return drive.leadout - 1 - drive.trackStart[0];
}

uint32_t TrackOf(const Drive& drive, uint32_t frame) {
    // upper_bound finds the first start beyond the frame, so its index counts the tracks already
    // begun, and a frame exactly on a start belongs to the track that starts there.
    auto after = std::upper_bound(drive.trackStart.begin(), drive.trackStart.end(), frame);
    return std::max<uint32_t>(1, static_cast<uint32_t>(after - drive.trackStart.begin()));
}

bool IsAudio(const Drive& drive, uint32_t track) {
    return drive.trackAudio.size() < track || drive.trackAudio[track - 1];
}

bool KnownFormat(uint32_t format) {
    return format == kFormatMilliseconds || format == kFormatMsf || format == kFormatTmsf;
}

uint32_t MsfWord(uint32_t frames) {
    uint32_t minute = frames / Frames(1, 0, 0);
    uint32_t second = frames / kFramesPerSecond % 60;
    uint32_t frame = frames % kFramesPerSecond;
    return minute | second << 8 | frame << 16;
}

// Windows counts a frame's time one ms late: 0:02.00 is 2001 ms.
uint32_t Milliseconds(uint32_t frames) {
    return static_cast<uint32_t>(uint64_t{frames} * 1000 / kFramesPerSecond + 1);
}

uint32_t EncodePosition(const Drive& drive, uint32_t format, uint32_t frame) {
    if (format == kFormatTmsf) return TmsfWord(drive, frame);
    if (format == kFormatMsf) return MsfWord(frame);
    return Milliseconds(frame);
}

uint32_t EncodeLength(uint32_t format, uint32_t frames) {
    return format == kFormatMilliseconds ? Milliseconds(frames) : MsfWord(frames);
}

Shape PositionShape(uint32_t format) {
    if (format == kFormatTmsf) return Shape::Colonized4;
    return format == kFormatMsf ? Shape::Colonized3 : Shape::Integer;
}

Shape LengthShape(uint32_t format) {
    return format == kFormatMilliseconds ? Shape::Integer : Shape::Colonized3;
}

bool DecodePosition(const Drive& drive, uint32_t format, uint32_t word, uint32_t* frame) {
    // The milliseconds reading is the default; under TMSF or MSF the helper overwrites it or
    // refuses the word.
    uint64_t at = MillisecondsToFrame(word);
    if (format == kFormatTmsf && !TmsfToFrame(drive, word, &at)) return false;
    if (format == kFormatMsf && !MsfToFrame(word, &at)) return false;
    // The leadout itself passes, so a caller that needs a playable frame has to deal with it.
    if (at < drive.trackStart[0] || at > drive.leadout) return false;
    *frame = static_cast<uint32_t>(at);
    return true;
}

} // namespace cddrive
