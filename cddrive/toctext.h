// The table of contents as disc databases print it.
#pragma once

#include <string>

#include "cddrive/rip/image.h"

namespace cddrive {

// "FIRST LAST LEADOUT OFFSET...", in frames with the lead-in, as MusicBrainz
// and the --toc option take it.
std::string DatabaseToc(const Toc& toc);

} // namespace cddrive
