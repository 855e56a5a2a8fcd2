// Disc addresses and time formats: where a disc's tracks lie, and positions
// and lengths as the words of each time format (ms, MSF, TMSF), both ways.
#pragma once

#include <cstdint>

#include "cddrive/cddrive.h"

namespace cddrive {

// A disc is in and the door is closed.
bool Readable(const Drive& drive);
uint32_t TrackCount(const Drive& drive);
// Where a track (1-based) ends as the platform reports it: the last track one
// frame before the leadout.
uint32_t TrackEnd(const Drive& drive, uint32_t track);
uint32_t TrackLength(const Drive& drive, uint32_t track);
uint32_t DiscLength(const Drive& drive);
// The track (1-based) that holds a frame of the disc; the lead-in counts as track 1's.
uint32_t TrackOf(const Drive& drive, uint32_t frame);
bool IsAudio(const Drive& drive, uint32_t track);

bool KnownFormat(uint32_t format);
uint32_t MsfWord(uint32_t frames);
uint32_t Milliseconds(uint32_t frames);
// An absolute frame as a position word in the format.
uint32_t EncodePosition(const Drive& drive, uint32_t format, uint32_t frame);
// Lengths come as MSF under TMSF too: a length has no track.
uint32_t EncodeLength(uint32_t format, uint32_t frames);
// How a position or a length in the format reads as text.
Shape PositionShape(uint32_t format);
Shape LengthShape(uint32_t format);
// A position word in the format as an absolute frame; false when it names
// none (a second or frame out of its range, a track not on the disc) or one
// outside the disc: before its first track or past its leadout.
bool DecodePosition(const Drive& drive, uint32_t format, uint32_t word, uint32_t* frame);

} // namespace cddrive
