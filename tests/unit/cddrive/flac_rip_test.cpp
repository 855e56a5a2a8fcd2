// FLAC rips made with the flac tool from generated discs: read as a disc, each
// gives the table of contents and every frame of its BIN or WAVE twin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cddrive/rip/image.h"
#include "tests/support/flac_rips.h"
#include "tests/support/test_disc.h"
#include "tests/unit/cddrive/rips.h"
#include "tools/discgen/disc.h"

namespace {

using cddrive::Image;
using cddrive::ImageMessage;
using cddrive::kBytesPerFrame;

// Opens a disc that must raise no message at all, not even a warning. A failure is recorded here
// but null still comes back, so callers check the pointer before they use it.
std::unique_ptr<Image> OpenDisc(const std::string& path) {
    std::vector<ImageMessage> messages;
    std::unique_ptr<Image> image = cddrive::OpenImage(path, messages);
    EXPECT_NE(image, nullptr) << rips::Said(messages);
    EXPECT_EQ(messages.size(), 0u) << rips::Said(messages);
    return image;
}

void ExpectSameContents(const Image& flac, const Image& twin) {
    const cddrive::Toc& a = flac.Contents();
    const cddrive::Toc& b = twin.Contents();
    EXPECT_EQ(a.leadout, b.leadout);
    EXPECT_EQ(a.title, b.title);
    // Stops this helper when the counts differ, since the loop indexes both lists by the length of
    // the first. The calling test goes on.
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (size_t i = 0; i < a.tracks.size(); ++i) {
        EXPECT_EQ(a.tracks[i].number, b.tracks[i].number);
        EXPECT_EQ(a.tracks[i].audio, b.tracks[i].audio);
        EXPECT_EQ(a.tracks[i].start, b.tracks[i].start) << "track " << b.tracks[i].number;
    }
}

// Frames [first, first + count) of a disc; "" when the read fails.
std::string DiscFrames(Image& image, uint32_t first, uint32_t count) {
    // The count is widened before the multiplication, so the byte size is not worked out in 32
    // bits.
    std::string out(size_t{count} * kBytesPerFrame, '\0');
    std::string error;
    if (!image.Read(first, count, reinterpret_cast<uint8_t*>(out.data()), error)) {
        ADD_FAILURE() << "frames " << first << "+" << count << ": " << error;
        return "";
    }
    return out;
}

// The first frame of [first, first + count) where the two discs differ, or -1.
int64_t FirstDifference(Image& flac, Image& twin, uint32_t first, uint32_t count) {
    const std::string a = DiscFrames(flac, first, count);
    const std::string b = DiscFrames(twin, first, count);
    // When one read fails its string is empty, so the sizes differ and the piece counts as
    // different from its first frame on.
    if (a.size() != b.size()) return first;
    for (uint32_t i = 0; i < count; ++i)
        if (a.compare(size_t{i} * kBytesPerFrame, kBytesPerFrame, b, size_t{i} * kBytesPerFrame,
                      kBytesPerFrame) != 0)
            return first + i;
    return -1;
}

// Every frame in order, in pieces that cross blocks, files and tracks; then
// backwards, a jump before every piece.
void ExpectSameFrames(Image& flac, Image& twin) {
    const uint32_t leadout = twin.Contents().leadout;
    // 97 is no multiple of the 75 frames in a second, so piece starts drift against whole seconds.
    // With a leadout of 200 the pieces are 97, 97 and 6 frames.
    const uint32_t piece = 97;
    for (uint32_t first = 0; first < leadout; first += piece) {
        const uint32_t count = std::min(piece, leadout - first);
        ASSERT_EQ(FirstDifference(flac, twin, first, count), -1) << "in order";
    }
    // Pieces of 110 frames are taken from the end: a leadout of 200 gives [90, 200), then [0, 90).
    // The minimum keeps the unsigned end from wrapping below zero.
    for (uint32_t end = leadout; end > 0;) {
        const uint32_t count = std::min(piece + 13, end);
        end -= count;
        ASSERT_EQ(FirstDifference(flac, twin, end, count), -1) << "backwards";
    }
}

std::string Warnings(Image& image) {
    std::vector<ImageMessage> warnings;
    image.TakeWarnings(warnings);
    return rips::Said(warnings);
}

// Sizes are in frames, 75 to the second, and deliberately uneven: 20 * 75 + 13 is 1513, 15 * 75 +
// 40 is 1165, 10 * 75 + 7 is 757. None ends on a whole second.
discgen::DiscDesign Design(discgen::Layout layout, discgen::Format format, bool lone) {
    if (lone) return testdisc::Design({30 * 75 + 11}, 0, layout, format, "Generated", true);
    return testdisc::Design({20 * 75 + 13, 15 * 75 + 40, 10 * 75 + 7}, 2 * 75 + 5, layout, format,
                            "Generated");
}

TEST(FlacRipTest, ReadsAsItsTwinFrameForFrame) {
    using discgen::Format;
    using discgen::Layout;
    struct Case {
        const char* name;
        Layout layout;
        Format format;
        const char* options;
        bool signature;
        bool lone;
    } cases[] = {
        {"one file of WAVE, seek table and signature", Layout::Disc, Format::Wave, "", true, false},
        {"one file of BIN, no seek table", Layout::Disc, Format::Binary, "--no-seektable", true,
         false},
        {"one a track, gaps at the head, no signature", Layout::TrackGapHead, Format::Wave, "",
         false, false},
        {"one a track, gaps at the tail, neither", Layout::TrackGapTail, Format::Binary,
         "--no-seektable", false, false},
        {"a lone file", Layout::Disc, Format::Wave, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files of one layout from mixing with the next. It
        // is declared before the images, so they are destroyed first.
        rips::Folder folder;
        const discgen::DiscDesign design = Design(c.layout, c.format, c.lone);
        const flacrips::Twins twins =
            flacrips::WriteTwins(design, folder.path() + "/disc", c.options, c.signature);
        std::unique_ptr<Image> twin = OpenDisc(twins.plain);
        std::unique_ptr<Image> flac = OpenDisc(twins.flac);
        // OpenDisc has already recorded the failure, so only this case is given up.
        if (!twin || !flac) continue;
        ExpectSameContents(*flac, *twin);
        ExpectSameFrames(*flac, *twin);
        // Asked after both passes, so a complaint raised by the read in order or by the jumps
        // would show here.
        EXPECT_EQ(Warnings(*flac), "");
    }
}

// A byte flipped in one track's file: the disc read through says which file
// is damaged, once.
TEST(FlacRipTest, ADamagedTrackFileIsNamedOnceTheDiscIsReadThrough) {
    rips::Folder folder;
    const discgen::DiscDesign design =
        Design(discgen::Layout::TrackGapHead, discgen::Format::Wave, false);
    // The signature is kept, as the warning expected below comes from comparing the decoded audio
    // with it.
    const flacrips::Twins twins = flacrips::WriteTwins(design, folder.path() + "/disc", "", true);
    const std::string damaged = folder.path() + "/disc 02.flac";
    std::string bytes = flacrips::ReadAll(damaged);
    // Keeps the subtraction below from wrapping, and puts the flipped byte in the second half of
    // the file, far from its header.
    ASSERT_GT(bytes.size(), 20000u);
    bytes[bytes.size() - 10000] ^= 0x04;
    flacrips::WriteAll(damaged, bytes);

    // Opened after the damage is written: OpenDisc accepts no message, so the flip must stay
    // unnoticed until the audio is read.
    std::unique_ptr<Image> flac = OpenDisc(twins.flac);
    ASSERT_NE(flac, nullptr);
    const uint32_t leadout = flac->Contents().leadout;
    // The frames are dropped; what counts is a pass in order from the start, which the signature
    // check needs. DiscFrames fails the test if a read fails, so the damaged track must still be
    // readable.
    for (uint32_t first = 0; first < leadout; first += 75)
        DiscFrames(*flac, first, std::min(75u, leadout - first));
    const std::string said = Warnings(*flac);
    EXPECT_NE(said.find(damaged + ": warning: the decoded audio does not match"), std::string::npos)
        << said;
    // The neighbours are intact and must not be blamed for the damage in track 2.
    EXPECT_EQ(said.find("disc 01.flac"), std::string::npos) << said;
    EXPECT_EQ(said.find("disc 03.flac"), std::string::npos) << said;
    // The first call took the warning away, so a second one must find nothing left.
    EXPECT_EQ(Warnings(*flac), "");
}

} // namespace
