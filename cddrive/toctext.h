// The table of contents as disc databases print it.
#pragma once

#include <string>

#include "cddrive/rip/image.h"

namespace cddrive {

// "FIRST LAST LEADOUT OFFSET...", in frames with the lead-in, as MusicBrainz
// and the --toc option take it.
std::string DatabaseToc(const Toc& toc);

// MusicBrainz's gap between a CD-Extra's audio session and its data session:
// the audio session's leadout lies this many frames before the data track.
inline constexpr uint32_t kExtraSessionGap = 11400;

// Whether the disc is a CD-Extra: audio tracks first, data tracks after them.
bool IsCdExtra(const Toc& toc);

// The TOC MusicBrainz computes its disc ID from: for a CD-Extra the audio
// session alone (its last audio track, its leadout kExtraSessionGap frames
// before the first data track); for any other disc DatabaseToc.
std::string MusicBrainzToc(const Toc& toc);

} // namespace cddrive
