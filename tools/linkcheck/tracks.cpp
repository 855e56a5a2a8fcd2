// The table of a disc: its tracks, its leadout and its identifiers.
#include "tools/linkcheck/tracks.h"

#include "cddrive/addresses.h"
#include "cddrive/status.h"
#include "cddrive/toctext.h"
#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {
namespace {

// The drive holding the disc: what it reports is the table's.
cddrive::Drive DriveOf(const cddrive::Toc& toc) {
    cddrive::Drive drive;
    cddrive::InsertToc(drive, toc);
    return drive;
}

// Right-aligns text for the table's columns: Padded("150", 8) puts five blanks before it. Text
// already at or over the width comes back whole, and that test also keeps the unsigned subtraction
// from wrapping.
std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "  4:02.00  18150": an address or a length in both its forms.
std::string BothForms(uint32_t frames) {
    return Padded(LengthText(frames), 9) + Padded(std::to_string(frames), 8);
}

// `index` is the zero-based place in the table, while the first column prints the track's own
// number, so a disc numbered from 3 shows 3 at index 0.
std::string TrackLine(const cddrive::Toc& toc, const cddrive::Drive& drive, size_t index,
                      const char* holder) {
    const cddrive::TocTrack& track = toc.tracks[index];
    // The drive is asked by position counted from 1, not by track.number.
    const uint32_t reported = cddrive::TrackLength(drive, static_cast<uint32_t>(index + 1));
    std::string line = Padded(std::to_string(track.number), 6) + "  " +
                       (track.audio ? "audio" : "data ") + BothForms(track.start) +
                       BothForms(reported);
    // Only the last track's reported length stops one frame short of the leadout. With a start of
    // 32590 and a leadout of 55166 the drive reports 22575, and the added frame gives back 22576.
    if (index + 1 == toc.tracks.size())
        line += std::string("  (") + holder + " holds " + LengthText(reported + 1) + ", " +
                std::to_string(reported + 1) + ")";
    return line;
}

} // namespace

// What the toc= line is for, and for a CD-Extra the other TOC that MusicBrainz takes.
std::string TocUse(const cddrive::Toc& toc) {
    if (!cddrive::IsCdExtra(toc)) return " (for --toc and MusicBrainz)";
    // The scan has no end test of its own: it relies on a table that passed IsCdExtra having a
    // data track.
    size_t data = 0;
    while (toc.tracks[data].audio)
        ++data;
    // This text finishes the caller's toc= line and then starts a second line, which the caller's
    // newline ends.
    return " (for --toc)\nmusicbrainz=" + cddrive::MusicBrainzToc(toc) +
           " (MusicBrainz's TOC of a CD-Extra: the audio session alone, its leadout " +
           std::to_string(cddrive::kExtraSessionGap) + " frames before the data track " +
           std::to_string(toc.tracks[data].number) + ")";
}

// Spells out the subtraction without doing it: for a leadout of 55166 and a first start of 150 it
// stands for 55015. front() needs at least one track.
std::string IdentOrigin(const cddrive::Toc& toc) {
    return "leadout " + std::to_string(toc.leadout) + " - start of track " +
           std::to_string(toc.tracks.front().number) + " " +
           std::to_string(toc.tracks.front().start) + " - 1";
}

// `rip` changes only the wording on the last track's line; the figures are the same either way.
std::string TracksText(const cddrive::Toc& toc, const std::string& origin, bool rip) {
    const cddrive::Drive drive = DriveOf(toc);
    const size_t count = toc.tracks.size();
    std::string text = origin + ": " + std::to_string(count) + (count == 1 ? " track" : " tracks");
    // A sheet's words reach the terminal escaped.
    text += toc.title.empty() ? ", no title" : ", title \"" + cddrive::Printable(toc.title) + "\"";
    // Both arms carry the newline that ends the heading line.
    text += toc.catalog.empty() ? ", no catalog\n"
                                : ", catalog " + cddrive::Printable(toc.catalog) + "\n";
    text += " track  type     start (frames)   length (frames) as the drive reports it\n";
    for (size_t i = 0; i < count; ++i)
        text += TrackLine(toc, drive, i, rip ? "the rip" : "the disc") + "\n";
    text += "leadout       " + BothForms(toc.leadout) + "\n";
    // Taken from the drive, not worked out from the table; IdentOrigin only shows the sum beside
    // it.
    const uint32_t ident = cddrive::DiscLength(drive);
    text += "ident=" + std::to_string(ident) + " (" + LengthText(ident) + "): " + IdentOrigin(toc) +
            ", the disc's length as the drive reports it\n";
    text += "toc=" + cddrive::DatabaseToc(toc) + TocUse(toc) + "\n";
    text += "identity=" + std::to_string(cddrive::MediaIdentity(drive)) +
            " (the MCI media identity, \"info cdaudio identity\")\n";
    return text;
}

// Texts go through JsonString, which supplies their quotes, and numbers are written bare. No
// newline is added at the end.
std::string TracksJson(const cddrive::Toc& toc, const std::string& origin) {
    const cddrive::Drive drive = DriveOf(toc);
    std::string tracks;
    for (size_t i = 0; i < toc.tracks.size(); ++i) {
        const cddrive::TocTrack& track = toc.tracks[i];
        const uint32_t reported = cddrive::TrackLength(drive, static_cast<uint32_t>(i + 1));
        // Makes ripLength one more than length on the last track; on the others the two are equal.
        const bool last = i + 1 == toc.tracks.size();
        // The separator goes before each entry but the first, so no comma trails. It is wrapped in
        // std::string because two character literals cannot be added.
        tracks += std::string(i ? ", " : "") + "{\"number\": " + std::to_string(track.number) +
                  ", \"audio\": " + (track.audio ? "true" : "false") +
                  ", \"start\": " + std::to_string(track.start) +
                  ", \"length\": " + std::to_string(reported) +
                  ", \"ripLength\": " + std::to_string(reported + (last ? 1 : 0)) + "}";
    }
    // musicbrainzToc is written for every disc, where the text table shows it only for a CD-Extra.
    return "{\"disc\": " + JsonString(origin) + ", \"title\": " + JsonString(toc.title) +
           ", \"catalog\": " + JsonString(toc.catalog) + ", \"tracks\": [" + tracks +
           "], \"leadout\": " + std::to_string(toc.leadout) +
           ", \"ident\": " + std::to_string(cddrive::DiscLength(drive)) +
           ", \"toc\": " + JsonString(cddrive::DatabaseToc(toc)) +
           ", \"musicbrainzToc\": " + JsonString(cddrive::MusicBrainzToc(toc)) +
           ", \"identity\": " + std::to_string(cddrive::MediaIdentity(drive)) + "}";
}

} // namespace linkcheck
