// The disc a read sheet makes: its files laid end to end after the lead-in
// with the gaps the sheet gives, as a table of contents and the stretches of
// the disc that each file or silence fills. It takes the files' lengths as
// numbers and touches no file, so it runs on a sheet record alone (tests, the
// fuzz target).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"
#include "cddrive/rip/sheet.h"

namespace cddrive {

// A stretch of the disc: frames of one file, or silence (file -1: lead-in,
// PREGAP, POSTGAP, and data tracks, which a drive does not play as audio).
struct DiscPiece {
    uint32_t start = 0; // absolute frame
    uint32_t frames = 0;
    int file = -1;
    uint64_t fileFrame = 0;
};

struct DiscLayout {
    Toc toc;
    std::vector<DiscPiece> pieces; // in order, from frame 0 to the leadout without a gap
};

// Lays the sheet's files end to end after the lead-in, each fileFrames[i]
// frames long, with its gaps between. False with refusals in messages when
// the indexes do not fit the files or come out of order, or the disc would be
// too long.
bool LayOutDisc(const Sheet& sheet, const std::vector<uint64_t>& fileFrames,
                const std::string& sheetName, DiscLayout& layout,
                std::vector<ImageMessage>& messages);

} // namespace cddrive
