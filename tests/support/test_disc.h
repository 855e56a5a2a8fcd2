// The generated discs the rip and render tests read: one builder of their
// designs, so every test names a disc by its tracks, gap, layout and format.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/discgen/disc.h"

namespace testdisc {

// Tracks of 2 s, 1 s and 3 s: without pregaps, track 1 from frame 150, track 2
// from 300, track 3 from 375, the leadout at 600.
inline const std::vector<uint32_t> kShortTracks = {150, 75, 225};

// A disc of these tracks, each after the first behind a pregap of `gap`
// frames, in the layout and format given; titled when `title` is not empty;
// lone: no sheet, one audio file of a one-track disc.
inline discgen::DiscDesign Design(std::vector<uint32_t> tracks, uint32_t gap = 0,
                                  discgen::Layout layout = discgen::Layout::Disc,
                                  discgen::Format format = discgen::Format::Binary,
                                  std::string title = "", bool lone = false) {
    discgen::DiscDesign design;
    design.tracks = std::move(tracks);
    design.gap = gap;
    design.layout = layout;
    design.format = format;
    design.title = std::move(title);
    design.lone = lone;
    return design;
}

// Writes the disc at base, a path without ending ("d": d.cue and its files);
// the files written, the sheet first.
inline std::vector<std::string> Write(const discgen::DiscDesign& design,
                                      const std::string& base = "d") {
    std::vector<std::string> written;
    std::string error;
    EXPECT_TRUE(discgen::WriteDisc(design, base, written, error)) << error;
    return written;
}

} // namespace testdisc
