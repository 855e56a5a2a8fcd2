// --tracks: the disc in the virtual drive as a table, with the identifiers
// other tools know it by. Host build only.
#pragma once

#include <string>

#include "cddrive/rip/image.h"

namespace linkcheck {

// Where the ident of this disc comes from, in numbers:
// "leadout 55165 - start of track 1 150 - 1".
std::string IdentOrigin(const cddrive::Toc& toc);
// The table of the disc from `origin` (the image's path, "--toc ..."); rip:
// it comes from an image, whose files hold the frame the drive leaves out.
std::string TracksText(const cddrive::Toc& toc, const std::string& origin, bool rip);
// The same as one JSON object on one line.
std::string TracksJson(const cddrive::Toc& toc, const std::string& origin);

} // namespace linkcheck
