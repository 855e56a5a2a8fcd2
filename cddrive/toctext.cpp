// Disc identifiers from a table of contents.
#include "cddrive/toctext.h"

namespace cddrive {

std::string DatabaseToc(const Toc& toc) {
    if (toc.tracks.empty()) return "";
    std::string text = std::to_string(toc.tracks.front().number) + " " +
                       std::to_string(toc.tracks.back().number) + " " + std::to_string(toc.leadout);
    for (const TocTrack& track : toc.tracks)
        text += " " + std::to_string(track.start);
    return text;
}

} // namespace cddrive
