// The folding of repeated keys: which runs a sequence folds into, the times
// a run carries, and what the streaming folder lets out when.
#include "cddrive/fold.h"

#include <gtest/gtest.h>

namespace {

// Each letter a key at the time of its place (10 ms apart); the runs as
// "A (BC)x3 D", a block's copies counted with the block.
std::string Folded(const std::string& letters, size_t longest = cddrive::kLongestBlock) {
    std::vector<std::string> keys;
    std::vector<uint64_t> ms;
    for (size_t i = 0; i < letters.size(); ++i) {
        keys.emplace_back(1, letters[i]);
        ms.push_back(10 * i);
    }
    std::string text;
    for (const cddrive::Run& run : cddrive::Fold(keys, ms, longest)) {
        const std::string block = letters.substr(run.start, run.period);
        if (!text.empty()) text += ' ';
        if (run.repeats == 0) {
            text += block;
        } else {
            text += (run.period > 1 ? "(" + block + ")" : block) + "x" +
                    std::to_string(run.repeats + 1);
        }
    }
    return text;
}

TEST(Fold, RunsOfRepeatedBlocks) {
    struct Case {
        const char* name;
        std::string keys;
        std::string runs;
    } cases[] = {
        {"nothing", "", ""},
        {"nothing repeating", "ABCDEF", "A B C D E F"},
        {"a key seen again later", "ABCA", "A B C A"},
        {"a single repeat", "AA", "Ax2"},
        {"a long wait", "XAAAAAAAAY", "X Ax8 Y"},
        {"a block of 2", "ABABAB", "(AB)x3"},
        {"a block of 3", "XABCABC", "X (ABC)x2"},
        {"a block of 4", "ABCDABCDABCD", "(ABCD)x3"},
        {"a block of 5", "ABCDEABCDE", "(ABCDE)x2"},
        {"a block of 6", "ABCDEFABCDEFABCDEF", "(ABCDEF)x3"},
        {"a block of 7 is longer than any", "ABCDEFGABCDEFG", "A B C D E F G A B C D E F G"},
        {"the shorter block inside a longer one first", "ABBABB", "A Bx2 A Bx2"},
        {"a wait's polls inside a loop's passes", "PMMMPMMPMMMM", "P Mx3 P Mx2 P Mx4"},
        {"a run cut by a different request", "AAAB", "Ax3 B"},
        {"a block's run cut inside a copy", "ABABAC", "(AB)x2 A C"},
        {"a cut copy that begins a run of its own", "ABABAAB", "(AB)x2 Ax2 B"},
        {"a run is never the block of another", "AABAAB", "Ax2 B Ax2 B"},
        {"a possible copy that does not come", "ABCAB", "A B C A B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Folded(c.keys), c.runs) << c.name << ": " << c.keys;
    EXPECT_EQ(Folded("ABAB", 1), "A B A B") << "blocks of one key only";
}

// A block's first copy, the first repetition and the last key of the last:
// the log's count gives the latter two, a timeline the first and the last.
TEST(Fold, RunCarriesWhereItStartsAndItsTimes) {
    const std::vector<std::string> keys = {"x", "a", "b", "a", "b", "a", "b", "y"};
    const std::vector<uint64_t> ms = {1, 5, 6, 15, 16, 25, 26, 40};
    const std::vector<cddrive::Run> runs = cddrive::Fold(keys, ms);
    ASSERT_EQ(runs.size(), 3u);
    const cddrive::Run& run = runs[1];
    EXPECT_EQ(run.start, 1u);
    EXPECT_EQ(run.period, 2u);
    EXPECT_EQ(run.repeats, 2u);
    EXPECT_EQ(run.firstMs, 5u);
    EXPECT_EQ(run.againMs, 15u);
    EXPECT_EQ(run.lastMs, 26u);
    EXPECT_EQ(runs[2].start, 7u);
    EXPECT_EQ(runs[2].lastMs, 40u);
}

// The log's lines of what a folder lets out: a request as the drive logs it
// (its key keeps all but the time), a run's count with its block when longer
// than one request.
TEST(Fold, LogLines) {
    cddrive::LogEntry status;
    status.device = 1;
    status.message = cddrive::kStatus;
    status.flags = cddrive::kStatusItem;
    status.item = cddrive::kItemMode;
    status.value = cddrive::kModePlay;
    status.timeFormat = cddrive::kFormatMsf;
    cddrive::FoldOut request;
    request.key = cddrive::RequestKey(status);
    request.ms = 1234;
    status.ms = 1234;
    EXPECT_EQ(cddrive::FoldedLine(request), cddrive::ToJson(status));
    EXPECT_EQ(cddrive::RequestOf(request.key, 1234).timeFormat, cddrive::kFormatMsf);
    cddrive::LogEntry other = status;
    other.timeFormat = cddrive::kFormatTmsf;
    EXPECT_NE(cddrive::RequestKey(other), request.key) << "its positions read otherwise";

    cddrive::FoldOut run;
    run.isRun = true;
    run.run = cddrive::Run{0, 2, 2, 5, 15, 26};
    EXPECT_EQ(cddrive::FoldedLine(run), R"({"ms": 15, "repeat": 2, "until": 26, "block": 2})");
    run.run = cddrive::Run{0, 1, 7, 3, 4, 9};
    EXPECT_EQ(cddrive::FoldedLine(run), R"({"ms": 4, "repeat": 7, "until": 9})");
}

// What the streaming folder lets out after each key: a key that begins no
// copy at once, a run's count only when it ends, a held key when the copy
// it might begin does not come.
TEST(Fold, StreamingLetsOutAsSoonAsItKnows) {
    struct Step {
        const char* key;
        const char* out; // what came out for it: keys, and "*N/P" for a run
    } steps[] = {
        {"a", "a"},      {"b", "b"}, {"a", ""},       {"b", ""},  {"a", ""}, {"b", ""},
        {"c", "*2/2 c"}, {"c", ""},  {"d", "*1/1 d"}, {"e", "e"}, {"d", ""},
    };
    cddrive::Folder folder;
    uint64_t ms = 0;
    auto text = [](const std::vector<cddrive::FoldOut>& out) {
        std::string shown;
        for (const cddrive::FoldOut& let : out) {
            if (!shown.empty()) shown += ' ';
            shown += let.isRun ? "*" + std::to_string(let.run.repeats) + "/" +
                                     std::to_string(let.run.period)
                               : let.key;
        }
        return shown;
    };
    for (const Step& step : steps) {
        std::vector<cddrive::FoldOut> out;
        cddrive::Take(folder, step.key, ms++, out);
        EXPECT_EQ(text(out), step.out) << "after key " << ms - 1;
    }
    std::vector<cddrive::FoldOut> out;
    cddrive::Flush(folder, out);
    EXPECT_EQ(text(out), "d") << "the held key at the end";
    out.clear();
    cddrive::Flush(folder, out);
    EXPECT_TRUE(out.empty());
    cddrive::Take(folder, "d", ms++, out);
    EXPECT_EQ(text(out), "d") << "no copy of a key before a flush";
    EXPECT_FALSE(cddrive::CountAgain(folder, 5, ms)) << "no run to count";
    out.clear();
    cddrive::Take(folder, "d", ms++, out);
    EXPECT_TRUE(cddrive::CountAgain(folder, 5, 900));
    cddrive::Flush(folder, out);
    ASSERT_EQ(text(out), "*6/1");
    EXPECT_EQ(out[0].run.lastMs, 900u);
}

} // namespace
