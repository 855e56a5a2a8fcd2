// The disc of --image and --toc: a table of contents as the virtual drive
// holds it. Host build only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"

namespace linkcheck {

// "FIRST LAST LEADOUT OFFSET...": absolute frames, lead-in included, one
// offset a track, as ripping tools and disc databases print a disc's table
// of contents ("1 3 55166 150 18150 32590"). False with the reason.
bool ParseToc(const std::string& text, cddrive::Toc& toc, std::string& error);

// The track lengths of a table of contents as the platform reports them:
// each track from its start to the next one's, the last to the frame before
// the leadout. A drive given them holds a disc of the same ident. None for
// a table no drive holds.
std::vector<uint32_t> DiscOfToc(const cddrive::Toc& toc);

} // namespace linkcheck
