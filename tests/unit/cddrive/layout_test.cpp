// The disc a read sheet makes, from the sheet's record and its files' lengths
// alone: no file is written or opened, so each case says only what the layout
// decides (where each track starts, what each frame of the disc holds).
#include "cddrive/rip/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cddrive {
namespace {

// A given INDEX, with frame counted from the start of the file it names. A track without INDEX 00
// gets a value-initialised SheetIndex instead, the default of Track's index0.
SheetIndex At(size_t file, uint64_t frame) {
    return {.set = true, .file = file, .frame = frame, .line = 0};
}

// A data track differs from audio here only in the flag: sectorBytes is a whole frame for both.
// pregap and postgap are frames that lie in no file.
SheetTrack Track(uint32_t number, SheetIndex index1, SheetIndex index0 = {}, bool audio = true,
                 uint32_t pregap = 0, uint32_t postgap = 0) {
    return {.number = number,
            .line = number + 1,
            .audio = audio,
            .sectorBytes = kBytesPerFrame,
            .index0 = index0,
            .index1 = index1,
            .pregap = pregap,
            .postgap = postgap};
}

Sheet SheetOf(size_t files, std::vector<SheetTrack> tracks) {
    Sheet sheet;
    // The files are numbered as At counts them, so At(1, 10) is frame 10 of f1.bin.
    for (size_t i = 0; i < files; ++i)
        sheet.files.push_back({"f" + std::to_string(i) + ".bin", FileType::Binary, 1});
    sheet.tracks = std::move(tracks);
    return sheet;
}

// The table of contents as "1 audio 150, 2 data 1150 | 2375".
std::string TocText(const Toc& toc) {
    std::string text;
    for (const TocTrack& track : toc.tracks)
        text += (text.empty() ? "" : ", ") + std::to_string(track.number) +
                (track.audio ? " audio " : " data ") + std::to_string(track.start);
    return text + " | " + std::to_string(toc.leadout);
}

// What the disc's frames hold, in runs however the pieces split them:
// "0-149 silence, 150-1149 file 0 from 0".
std::string HeldText(const std::vector<DiscPiece>& pieces) {
    // first and last are disc frames, both inclusive; from is the frame of the file held at first.
    // A negative file means silence.
    struct Run {
        uint64_t first, last;
        int file;
        uint64_t from;
    };
    std::vector<Run> runs;
    for (const DiscPiece& piece : pieces) {
        // The last frame is part of the piece: 1000 frames at 150 end at 1149. start is widened
        // first so that the sum is made in 64 bits.
        const uint64_t last = uint64_t{piece.start} + piece.frames - 1;
        // A piece joins the run before it when it follows without a gap, has the same source and,
        // in a file, goes on where the run stopped: after a run at 150 from file frame 0, a piece
        // at 650 must hold file frame 500. For silence fileFrame is ignored.
        const bool goesOn = !runs.empty() && runs.back().last + 1 == piece.start &&
                            runs.back().file == piece.file &&
                            (piece.file < 0 ||
                             runs.back().from + piece.start - runs.back().first == piece.fileFrame);
        if (goesOn)
            runs.back().last = last;
        else
            runs.push_back({piece.start, last, piece.file, piece.fileFrame});
    }
    std::string text;
    for (const Run& run : runs) {
        text += (text.empty() ? "" : ", ") + std::to_string(run.first) + "-" +
                std::to_string(run.last) +
                (run.file < 0
                     ? " silence"
                     : " file " + std::to_string(run.file) + " from " + std::to_string(run.from));
    }
    return text;
}

TEST(Layout, TracksAndFramesFromTheRecordAndTheLengths) {
    // The first 150 frames are silence, so file frame 0 lies at disc frame 150. In the data case
    // that silence, the data track's 1000 frames and the 150 of PREGAP join into one run, 0-1299;
    // track 2 starts at 1300, its 1000 file frames end at 2299 and the 75 of POSTGAP put the
    // leadout at 2375.
    struct Case {
        const char* what;
        Sheet sheet;
        std::vector<uint64_t> fileFrames;
        const char* toc;
        const char* held;
    } cases[] = {
        {"a track that runs on into the next file",
         SheetOf(2, {Track(1, At(0, 0)), Track(2, At(1, 10))}),
         {1000, 500},
         "1 audio 150, 2 audio 1160 | 1650",
         "0-149 silence, 150-1149 file 0 from 0, 1150-1649 file 1 from 0"},
        {"INDEX 00 in the file: the pregap is the file's audio, the track starts at INDEX 01",
         SheetOf(1, {Track(1, At(0, 0)), Track(2, At(0, 1050), At(0, 900))}),
         {3000},
         "1 audio 150, 2 audio 1200 | 3150",
         "0-149 silence, 150-3149 file 0 from 0"},
        {"a hidden track: track 1's INDEX 00 at the file's start",
         SheetOf(1, {Track(1, At(0, 2250), At(0, 0))}),
         {3000},
         "1 audio 2400 | 3150",
         "0-149 silence, 150-3149 file 0 from 0"},
        {"a data track as silence, PREGAP and POSTGAP in no file",
         SheetOf(1, {Track(1, At(0, 0), {}, false), Track(2, At(0, 1000), {}, true, 150, 75)}),
         {2000},
         "1 data 150, 2 audio 1300 | 2375",
         "0-1299 silence, 1300-2299 file 0 from 1000, 2300-2374 silence"},
        {"a file after the last track's that no index names: the last track runs through it (the "
         "reader leaves such a file out)",
         SheetOf(2, {Track(1, At(0, 0))}),
         {100, 50},
         "1 audio 150 | 300",
         "0-149 silence, 150-249 file 0 from 0, 250-299 file 1 from 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscLayout layout;
        std::vector<ImageMessage> messages;
        // A failed ASSERT ends the whole test, so the later cases do not run.
        ASSERT_TRUE(LayOutDisc(c.sheet, c.fileFrames, "s.cue", layout, messages))
            << (messages.empty() ? "" : ToText(messages[0]));
        // A layout that succeeds must also be silent: one message fails the case.
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(TocText(layout.toc), c.toc);
        EXPECT_EQ(HeldText(layout.pieces), c.held);
    }
}

// The disc's title is the sheet's TITLE, else its PERFORMER; its catalog the
// sheet's CATALOG.
TEST(Layout, TitleAndCatalogComeFromTheSheet) {
    struct Case {
        const char* title;
        const char* performer;
        const char* shown;
    } cases[] = {{"Songs", "The Band", "Songs"}, {"", "The Band", "The Band"}, {"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Sheet sheet = SheetOf(1, {Track(1, At(0, 0))});
        sheet.title = c.title;
        sheet.performer = c.performer;
        sheet.catalog = "0724384960650";
        DiscLayout layout;
        std::vector<ImageMessage> messages;
        ASSERT_TRUE(LayOutDisc(sheet, {10}, "s.cue", layout, messages));
        EXPECT_EQ(layout.toc.title, c.shown);
        EXPECT_EQ(layout.toc.catalog, "0724384960650");
    }
}

// A caller must give a length for each file of a sheet with tracks; else
// nothing is laid out, and the refusal says so rather than the layout reading
// past the lengths it has.
TEST(Layout, RefusedWithoutALengthForEachFile) {
    // The first case has a length for its file, so only the missing tracks can refuse it; the
    // other two have tracks but one length too few or too many.
    struct Case {
        const char* what;
        Sheet sheet;
        std::vector<uint64_t> fileFrames;
    } cases[] = {
        {"no tracks", SheetOf(1, {}), {100}},
        {"a length short", SheetOf(2, {Track(1, At(0, 0)), Track(2, At(1, 0))}), {100}},
        {"a length too many", SheetOf(1, {Track(1, At(0, 0))}), {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscLayout layout;
        std::vector<ImageMessage> messages;
        EXPECT_FALSE(LayOutDisc(c.sheet, c.fileFrames, "s.cue", layout, messages));
        // The count is asserted before messages[0] is read. The same text answers all three
        // refusals, and it names the sheet but no line.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(ToText(messages[0]), "s.cue: error: the sheet has no tracks to lay out");
    }
}

} // namespace
} // namespace cddrive
