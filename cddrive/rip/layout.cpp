// A read sheet laid out on a disc, its indexes checked against the files'
// lengths and each other.
#include "cddrive/rip/layout.h"

#include <algorithm>

namespace cddrive {
namespace {

// The laying out of a read sheet on a disc: the files as one stream of frames,
// positions in it, and the pieces of the disc that the stream and its gaps make.
struct Layout {
    const Sheet& sheet;
    const std::string& name;
    std::vector<ImageMessage>& messages;
    // Begins as {0} and gains one running total per file, so files of 1000 and 500 frames give {0,
    // 1000, 1500}. File i spans fileStart[i] up to, not including, fileStart[i + 1].
    std::vector<uint64_t> fileStart; // in the stream; one more entry: its end
    DiscLayout& out;
    uint64_t at = 0; // next absolute frame

    // Returns false in every case, so a caller can return the result at once or store it in a flag
    // and go on to collect further refusals.
    bool Refuse(uint32_t line, const std::string& text) {
        messages.push_back(Message(true, name, text, line));
        return false;
    }

    uint64_t Stream(const SheetIndex& index) const { return fileStart[index.file] + index.frame; }

    // Each piece starts where the last one ended, which keeps the pieces free of gaps and
    // overlaps. Empty stretches are dropped, so a track without a gap adds no piece for it.
    void Add(uint64_t frames, int file, uint64_t fileFrame) {
        if (frames == 0) return;
        out.pieces.push_back(
            {static_cast<uint32_t>(at), static_cast<uint32_t>(frames), file, fileFrame});
        at += frames;
    }

    // Stream frames [from, to), one piece for each file they cross.
    void AddStream(uint64_t from, uint64_t to, bool audio) {
        while (from < to) {
            // Finds the last file starting at or before from. An empty file shares its start with
            // the next one and is passed over, so each round moves forward. With starts {0, 1000,
            // 1500}, the range [900, 1200) gives 100 frames of file 0 from its frame 900, then 200
            // frames of file 1 from its frame 0.
            const auto file =
                static_cast<size_t>(std::upper_bound(fileStart.begin(), fileStart.end() - 1, from) -
                                    fileStart.begin() - 1);
            const uint64_t end = std::min(to, fileStart[file + 1]);
            Add(end - from, audio ? static_cast<int>(file) : -1, from - fileStart[file]);
            from = end;
        }
    }
};

std::string IndexText(const Sheet& sheet, const SheetIndex& index, int number) {
    return "INDEX " + TwoDigits(static_cast<uint32_t>(number)) + " " + SheetTime(index.frame) +
           " in \"" + sheet.files[index.file].name + "\"";
}

// Each index inside its file.
bool CheckInFiles(Layout& layout, const std::vector<uint64_t>& fileFrames) {
    bool fits = true;
    for (const SheetTrack& track : layout.sheet.tracks) {
        for (int number = 0; number < 2; ++number) {
            const SheetIndex& index = number == 0 ? track.index0 : track.index1;
            // An index equal to the file's length is refused too, since no frame is left there for
            // it to point at.
            if (!index.set || index.frame < fileFrames[index.file]) continue;
            fits =
                layout.Refuse(index.line, IndexText(layout.sheet, index, number) +
                                              " lies past the file's end (it is " +
                                              TimeText(fileFrames[index.file]) +
                                              " long); correct the time or the FILE line above it");
        }
    }
    return fits;
}

// Each track's INDEX 00 at or before its INDEX 01, after the last track's INDEX 01.
bool CheckOrder(Layout& layout) {
    const std::vector<SheetTrack>& tracks = layout.sheet.tracks;
    bool inOrder = true;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const SheetTrack& track = tracks[i];
        // Equal positions pass: they make a pregap of no frames.
        if (track.index0.set && layout.Stream(track.index0) > layout.Stream(track.index1))
            inOrder = layout.Refuse(track.index1.line,
                                    "TRACK " + TwoDigits(track.number) +
                                        "'s INDEX 01 comes "
                                        "before its INDEX 00; the pregap (INDEX 00) comes first");
        const SheetIndex& first = track.index0.set ? track.index0 : track.index1;
        // Equality is refused here, so every track keeps at least one frame from its INDEX 01
        // before the next track begins.
        if (i > 0 && layout.Stream(first) <= layout.Stream(tracks[i - 1].index1))
            inOrder = layout.Refuse(first.line,
                                    "TRACK " + TwoDigits(track.number) + " begins at " +
                                        IndexText(layout.sheet, first, track.index0.set ? 0 : 1) +
                                        ", not after TRACK " + TwoDigits(tracks[i - 1].number) +
                                        "'s start; the tracks must be in disc order");
    }
    return inOrder;
}

} // namespace

bool LayOutDisc(const Sheet& sheet, const std::vector<uint64_t>& fileFrames,
                const std::string& sheetName, DiscLayout& out,
                std::vector<ImageMessage>& messages) {
    out = DiscLayout();
    Layout layout{sheet, sheetName, messages, {0}, out};
    if (sheet.tracks.empty() || fileFrames.size() != sheet.files.size())
        return layout.Refuse(0, "the sheet has no tracks to lay out");
    for (size_t i = 0; i < fileFrames.size(); ++i) {
        // A file of exactly kMaxLeadout frames passes here and is refused after the loop below,
        // once the lead-in is added.
        if (fileFrames[i] > kMaxLeadout)
            return layout.Refuse(sheet.files[i].line, "\"" + sheet.files[i].name + "\" is " +
                                                          TimeText(fileFrames[i]) +
                                                          " long and would run " +
                                                          kPastTheLastAddress + "; split the rip");
        layout.fileStart.push_back(layout.fileStart.back() + fileFrames[i]);
    }
    // Order is checked only once every index lies inside its file; an index past the end would
    // have a stream position belonging to a later file.
    const bool fits = CheckInFiles(layout, fileFrames);
    if (!fits || !CheckOrder(layout)) return false;

    const std::vector<SheetTrack>& tracks = sheet.tracks;
    layout.Add(kLeadInFrames, -1, 0);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const SheetTrack& track = tracks[i];
        // The first track takes the stream from 0, so frames ahead of its first index stay on the
        // disc: with INDEX 01 at frame 33 and no PREGAP, track 1 starts at 150 + 33 = 183.
        const uint64_t from =
            i == 0 ? 0 : layout.Stream(track.index0.set ? track.index0 : track.index1);
        const uint64_t to = i + 1 < tracks.size()
                                ? layout.Stream(tracks[i + 1].index0.set ? tracks[i + 1].index0
                                                                         : tracks[i + 1].index1)
                                : layout.fileStart.back();
        layout.Add(track.pregap, -1, 0);
        // Must come after the pregap is added and before AddStream moves at. With at 1300, INDEX
        // 00 at stream frame 1000 and INDEX 01 at 1075, the start is 1375.
        const uint64_t start = layout.at + layout.Stream(track.index1) - from;
        layout.AddStream(from, to, track.audio);
        layout.Add(track.postgap, -1, 0);
        // Leaving before the push keeps each recorded start below kMaxLeadout, so its cast to 32
        // bits loses nothing.
        if (layout.at > kMaxLeadout) break;
        out.toc.tracks.push_back({track.number, track.audio, static_cast<uint32_t>(start)});
    }
    if (layout.at > kMaxLeadout)
        return layout.Refuse(0, "the disc would run to " + TimeText(layout.at - 1) + ", " +
                                    kPastTheLastAddress + "; split the rip into two discs");
    out.toc.leadout = static_cast<uint32_t>(layout.at);
    out.toc.title = sheet.title.empty() ? sheet.performer : sheet.title;
    out.toc.catalog = sheet.catalog;
    return true;
}

} // namespace cddrive
