// Generated test discs: a rip whose samples say where they are (content.h),
// written as a CUE sheet with BIN (little-endian), MOTOROLA (big-endian) or
// WAVE files, one file for the disc or one a track in either pregap layout,
// or as a lone audio file. Disc addresses are absolute frames with the
// 150-frame lead-in: track 1 begins at 150.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/discgen/content.h"

namespace discgen {

inline constexpr uint32_t kLeadIn = 150;
inline constexpr uint32_t kBytesPerFrame = 2352;

enum class Layout {
    Disc,         // one file, each pregap as INDEX 00 inside it
    TrackGapHead, // one file a track, its pregap at the head of its own file
    TrackGapTail, // one file a track, its pregap at the tail of the previous file
};
enum class Format { Binary, Motorola, Wave };

struct DiscDesign {
    // Each track from its INDEX 01 to the next one's (the last to the
    // leadout), in frames: what the drive reports as the track's length.
    std::vector<uint32_t> tracks = {4 * 60 * 75};
    uint32_t gap = 0;           // the INDEX 00 pregap of tracks 2 on, in frames
    std::vector<uint32_t> data; // tracks written as MODE1/2352 data
    Layout layout = Layout::Disc;
    Format format = Format::Binary;
    Content content = Content::Counter;
    std::string title; // TITLE of the sheet; none when empty
    bool lone = false; // no sheet: one audio file of a one-track disc
};

// Where the tracks lie on a disc.
struct Plan {
    std::vector<uint32_t> starts; // absolute INDEX 01 frames
    uint32_t leadout = 0;
};

// False with the reason for a design no disc or layout can hold.
bool Check(const DiscDesign& design, std::string& error);
Plan PlanOf(const DiscDesign& design);
// The ident a link file names for the disc: the platform reports the disc one
// frame short of its leadout minus the first track's start.
uint32_t IdentOf(const Plan& plan);
// Lengthens or shortens the last track so that the disc's ident is `ident`.
bool SetIdent(DiscDesign& design, uint32_t ident, std::string& error);
// "FIRST LAST LEADOUT OFFSET...": the table of contents as disc databases print it.
std::string TocText(const Plan& plan);

// Absolute frames [first, first + count) of the disc as its files hold them,
// little-endian, count * 2352 bytes; silence outside the files.
void FillFrames(const DiscDesign& design, const Plan& plan, uint32_t first, uint32_t count,
                uint8_t* out);

// Writes the disc as path + ".cue" and its audio files beside it (path ending
// in the file's type; per track "path 01.bin", with a blank). `written` gets
// the sheet first (for a lone file, that file). False with the reason.
bool WriteDisc(const DiscDesign& design, const std::string& path, std::vector<std::string>& written,
               std::string& error);

} // namespace discgen
