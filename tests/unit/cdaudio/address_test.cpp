// Disc addresses in and out of position words, and the frame arithmetic on them.
#include "cdaudio/request.h"

#include <gtest/gtest.h>

namespace {

void ExpectAddress(const DiscAddress& actual, const DiscAddress& expected) {
    EXPECT_EQ(actual.track, expected.track);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
    EXPECT_EQ(actual.frame, expected.frame);
}

// Places b0 in the lowest byte, so Bytes(3, 2, 10, 74) is 0x4A0A0203. The arguments are not
// masked: one above 255 would run into its neighbour.
uint32_t Bytes(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
    return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

// Only minute keeps more than eight bits. Minute 300 is 0x12C: 0x2C stays in the minute's byte and
// the 1 is ORed into the second's, so second 2 becomes 3.
TEST(PackTmsf, PutsTrackMinuteSecondFrameFromTheLowestByteUp) {
    struct Case {
        const char* name;
        DiscAddress address;
        uint32_t word;
    } cases[] = {
        {"plain", {3, 2, 10, 74}, Bytes(3, 2, 10, 74)},
        {"minute 300 spills its ninth bit into the second's byte",
         {1, 300, 0, 0},
         Bytes(1, 0x2C, 1, 0)},
        {"the spill ORs into a second already there", {1, 300, 2, 0}, Bytes(1, 0x2C, 3, 0)},
        {"track -1 is the byte FF", {-1, 0, 0, 0}, Bytes(0xFF, 0, 0, 0)},
        {"minute -1 fills two bytes", {0, -1, 0, 0}, Bytes(0, 0xFF, 0xFF, 0)},
        {"second and frame are cut to a byte", {2, 0, 0x160, -1}, Bytes(2, 0, 0x60, 0xFF)},
        {"the start of a track", {12, 0, 0, 0}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackTmsf(c.address), c.word);
    }
}

// Bytes are not sign-extended, so a track packed from -1 comes back as 255 and the two functions
// are no exact inverses.
TEST(UnpackTmsf, ReadsEveryFieldAsAnUnsignedByte) {
    ExpectAddress(UnpackTmsf(Bytes(1, 4, 30, 30)), {1, 4, 30, 30});
    ExpectAddress(UnpackTmsf(0xFFFFFFFF), {255, 255, 255, 255});
}

// The track comes from the first argument, because an MSF word carries none.
TEST(UnpackMsf, PutsTheMinuteInTheLowestByteAndIgnoresTheTopByte) {
    const uint32_t word = Bytes(4, 5, 20, 0);
    ExpectAddress(UnpackMsf(7, word), {7, 4, 5, 20});
    ExpectAddress(UnpackMsf(7, word | 0xAB000000), {7, 4, 5, 20});
    // The same bits read as a TMSF word name track 4.
    EXPECT_EQ(UnpackTmsf(word).track, 4);
}

// A second has 75 frames, so 0:10.05 is 10 * 75 + 5 = 755. The top byte must not count, as the
// 0x99 case shows.
TEST(MsfFrames, CountsMinutesSecondsAndFrames) {
    struct Case {
        uint32_t word;
        int32_t frames;
    } cases[] = {
        {Bytes(0, 10, 5, 0), 755},
        {Bytes(52, 30, 10, 0), (52 * 60 + 30) * 75 + 10},
        {Bytes(52, 30, 10, 0x99), (52 * 60 + 30) * 75 + 10},
        {Bytes(255, 255, 255, 0), (255 * 60 + 255) * 75 + 255},
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(MsfFrames(c.word), c.frames);
    }
}

// Both sides become frame totals and the difference is split again: 4:00.00 is 18000 frames, less
// 1 is 17999, which gives 3:59.74. Division truncates toward zero, so a negative total gives
// fields that are negative or zero.
TEST(SubtractMsf, GivesTheDifferenceInMinutesSecondsAndFrames) {
    struct Case {
        const char* name;
        int32_t from[3];
        int32_t minus[3];
        int32_t result[3];
    } cases[] = {
        {"borrows a minute", {4, 0, 0}, {0, 0, 1}, {3, 59, 74}},
        {"borrows down to zero minutes", {1, 0, 0}, {0, 0, 1}, {0, 59, 74}},
        {"a negative total keeps the sign of truncation", {0, 0, 0}, {0, 0, 1}, {0, 0, -1}},
        {"a larger negative total", {0, 0, 0}, {1, 1, 1}, {-1, -1, -1}},
        {"normalises unnormalised input", {0, 0, 150}, {0, 0, 0}, {0, 2, 0}},
        {"minute above 59 stays minutes", {90, 0, 0}, {0, 30, 0}, {89, 30, 0}},
        {"equal values give zero", {3, 59, 74}, {3, 59, 74}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -99, so an output left unwritten fails.
        int32_t minute = -99, second = -99, frame = -99;
        SubtractMsf(minute, second, frame, c.from[0], c.from[1], c.from[2], c.minus[0], c.minus[1],
                    c.minus[2]);
        EXPECT_EQ(minute, c.result[0]);
        EXPECT_EQ(second, c.result[1]);
        EXPECT_EQ(frame, c.result[2]);
        // The commands pass one address's own fields as outputs and inputs.
        DiscAddress address = {9, c.from[0], c.from[1], c.from[2]};
        // Storing an output must not disturb an input still to be read. Track 9 takes no part and
        // has to survive.
        SubtractMsf(address.minute, address.second, address.frame, address.minute, address.second,
                    address.frame, c.minus[0], c.minus[1], c.minus[2]);
        ExpectAddress(address, {9, c.result[0], c.result[1], c.result[2]});
    }
}

// Signed overflow is undefined in C++, so the totals have to be computed in a way that wraps. Only
// the remainder ranges, -59 to 59 and -74 to 74, are checked.
TEST(SubtractMsf, WrapsInsteadOfOverflowingOnExtremeInput) {
    int32_t minute = 0, second = 0, frame = 0;
    SubtractMsf(minute, second, frame, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN,
                INT32_MIN);
    // Whatever the wrapped total, the fields stay a consistent split of it.
    EXPECT_LT(second, 60);
    EXPECT_GT(second, -60);
    EXPECT_LT(frame, 75);
    EXPECT_GT(frame, -75);
}

} // namespace
