// The folding of repeated requests: a program's idle loop asks the drive the
// same thing on every pass, so a log, a listing or a timeline counts a block
// of keys that comes again right after itself instead of holding each copy.
// One rule for all of them: keys are compared whole (a request's key is all
// of it but its time), a block is made of the keys let out last, none of
// them before a run's end, and it is folded as soon as one whole copy of it
// follows, the shortest such block first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cddrive/cddrive.h"

namespace cddrive {

// The longest block a drive log folds: a pass of the player's idle step
// sends no more requests than this.
constexpr size_t kLongestBlock = 6;

// A block of `period` keys from index `start`, and how often it came again
// right after itself. A key that did not repeat is a run of period 1 and no
// repeats.
struct Run {
    uint64_t start = 0;
    size_t period = 1;
    uint64_t repeats = 0;
    uint64_t firstMs = 0; // the block's first key
    uint64_t againMs = 0; // the first copy's first key (firstMs when none)
    uint64_t lastMs = 0;  // the last copy's last key (the block's own last without copies)
};

// What a folder lets out, in order: a key as it came (isRun false), or the
// count of a run of copies once it has ended. A run's block went out before
// it, key by key as they came: the run counts only the copies after them.
struct FoldOut {
    bool isRun = false;
    std::string key;
    uint64_t ms = 0;
    uint64_t index = 0;
    Run run;
};

// The folder's state between keys: the keys let out since the last run (at
// most `longest`, the blocks a copy may repeat), the keys held while they may
// be such a copy, and the run under way.
struct Folder {
    struct Key {
        std::string key;
        uint64_t ms = 0;
        uint64_t index = 0;
    };
    size_t longest = kLongestBlock;
    std::vector<Key> written;
    std::vector<Key> held;
    bool running = false;
    Run run;
    uint64_t next = 0; // the index of the next key
};

// Takes the next key; appends to out what may be written now. A key that
// cannot begin a copy of the block before it is let out at once.
void Take(Folder& folder, std::string key, uint64_t ms, std::vector<FoldOut>& out);
// Lets out all it holds (a run under way ends): at the end of the keys, or
// before a line that is no key, which no copy reaches over.
void Flush(Folder& folder, std::vector<FoldOut>& out);
// Counts copies of the run under way that were not taken one by one (a clock
// that jumps over passes known to repeat), the last at lastMs; false when no
// run is under way at a copy's end.
bool CountAgain(Folder& folder, uint64_t copies, uint64_t lastMs);

// The keys in runs, in order, covering them all: each a key that did not
// repeat, or a block with its copies (the keys' times in ms, one each).
std::vector<Run> Fold(const std::vector<std::string>& keys, const std::vector<uint64_t>& ms,
                      size_t longest = kLongestBlock);

// A request's key: all it holds but its time, the part a run's copies share
// (packed, so that a pass's keys are cheap to make on every tick).
std::string RequestKey(const LogEntry& entry);
// The request of a key, at a time.
LogEntry RequestOf(const std::string& key, uint64_t ms);
// The log line of what a folder let out: a request's JSON line, or a run's
// count {"ms": FIRST COPY, "repeat": N, "until": LAST} with "block": P when
// the block is more than one request.
std::string FoldedLine(const FoldOut& let);

} // namespace cddrive
