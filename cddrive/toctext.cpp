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

bool IsCdExtra(const Toc& toc) {
    if (toc.tracks.size() < 2 || !toc.tracks.front().audio || toc.tracks.back().audio) return false;
    // The audio tracks come first, then data alone; the session gap fits before it.
    size_t audio = 0;
    while (toc.tracks[audio].audio)
        ++audio;
    for (size_t i = audio; i < toc.tracks.size(); ++i)
        if (toc.tracks[i].audio) return false;
    return toc.tracks[audio].start > toc.tracks[audio - 1].start + kExtraSessionGap;
}

std::string MusicBrainzToc(const Toc& toc) {
    if (!IsCdExtra(toc)) return DatabaseToc(toc);
    Toc session;
    for (const TocTrack& track : toc.tracks) {
        if (!track.audio) {
            session.leadout = track.start - kExtraSessionGap;
            break;
        }
        session.tracks.push_back(track);
    }
    return DatabaseToc(session);
}

} // namespace cddrive
