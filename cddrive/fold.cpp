// The folder: a key is let out, held as a possible copy of the block before
// it, or counted as one more copy of the run under way.
#include "cddrive/fold.h"

#include <array>
#include <cstring>

#include "cddrive/log.h"

namespace cddrive {
namespace {

using Key = Folder::Key;

void Feed(Folder& folder, Key key, std::vector<FoldOut>& out);

void LetOut(Folder& folder, Key key, std::vector<FoldOut>& out) {
    FoldOut let;
    let.key = key.key;
    let.ms = key.ms;
    let.index = key.index;
    out.push_back(std::move(let));
    folder.written.push_back(std::move(key));
    if (folder.written.size() > folder.longest) folder.written.erase(folder.written.begin());
}

// The run's count goes out, and what was written before it can no longer be
// a block: a run is never the block of another.
void EndRun(Folder& folder, std::vector<FoldOut>& out) {
    FoldOut let;
    let.isRun = true;
    let.run = folder.run;
    out.push_back(let);
    folder.running = false;
    folder.written.clear();
}

// Whether the held keys begin a copy of the last `period` keys written.
bool HeldCopies(const Folder& folder, size_t period) {
    if (period > folder.written.size() || folder.held.size() > period) return false;
    const size_t from = folder.written.size() - period;
    for (size_t i = 0; i < folder.held.size(); ++i)
        if (folder.held[i].key != folder.written[from + i].key) return false;
    return true;
}

// The held keys are one whole copy of the block of `period` written before them.
void StartRun(Folder& folder, size_t period) {
    const Key& first = folder.written[folder.written.size() - period];
    folder.run =
        Run{first.index, period, 1, first.ms, folder.held.front().ms, folder.held.back().ms};
    folder.running = true;
    folder.held.clear();
}

// Keys taken back from the hold go through the folder again, in order.
void FeedAll(Folder& folder, std::vector<Key> keys, std::vector<FoldOut>& out) {
    for (Key& key : keys)
        Feed(folder, std::move(key), out);
}

// One more key of the run's next copy; a key that differs ends the run.
void FeedRunning(Folder& folder, Key key, std::vector<FoldOut>& out) {
    const size_t from = folder.written.size() - folder.run.period;
    if (key.key == folder.written[from + folder.held.size()].key) {
        folder.held.push_back(std::move(key));
        if (folder.held.size() < folder.run.period) return;
        ++folder.run.repeats;
        folder.run.lastMs = folder.held.back().ms;
        folder.held.clear();
        return;
    }
    std::vector<Key> back = std::move(folder.held);
    folder.held.clear();
    back.push_back(std::move(key));
    EndRun(folder, out);
    FeedAll(folder, std::move(back), out);
}

void Feed(Folder& folder, Key key, std::vector<FoldOut>& out) {
    if (folder.running) return FeedRunning(folder, std::move(key), out);
    folder.held.push_back(std::move(key));
    bool possible = false;
    for (size_t period = 1; period <= folder.longest; ++period) {
        if (!HeldCopies(folder, period)) continue;
        if (folder.held.size() == period) return StartRun(folder, period);
        possible = true;
    }
    if (possible) return;
    // The first held key begins no copy: it goes out, the rest are looked at again.
    std::vector<Key> rest(folder.held.begin() + 1, folder.held.end());
    Key first = std::move(folder.held.front());
    folder.held.clear();
    LetOut(folder, std::move(first), out);
    FeedAll(folder, std::move(rest), out);
}

} // namespace

void Take(Folder& folder, std::string key, uint64_t ms, std::vector<FoldOut>& out) {
    Feed(folder, Key{std::move(key), ms, folder.next++}, out);
}

void Flush(Folder& folder, std::vector<FoldOut>& out) {
    while (folder.running || !folder.held.empty()) {
        std::vector<Key> rest = std::move(folder.held);
        folder.held.clear();
        if (folder.running) {
            EndRun(folder, out);
        } else {
            LetOut(folder, std::move(rest.front()), out);
            rest.erase(rest.begin());
        }
        FeedAll(folder, std::move(rest), out);
    }
    folder.written.clear();
}

bool CountAgain(Folder& folder, uint64_t copies, uint64_t lastMs) {
    if (!folder.running || !folder.held.empty()) return false;
    folder.run.repeats += copies;
    folder.run.lastMs = lastMs;
    return true;
}

std::vector<Run> Fold(const std::vector<std::string>& keys, const std::vector<uint64_t>& ms,
                      size_t longest) {
    Folder folder;
    folder.longest = longest;
    std::vector<FoldOut> out;
    for (size_t i = 0; i < keys.size(); ++i)
        Take(folder, keys[i], i < ms.size() ? ms[i] : 0, out);
    Flush(folder, out);
    // A run's block went out key by key before its count: they become the run.
    std::vector<Run> runs;
    for (const FoldOut& let : out) {
        if (!let.isRun) {
            runs.push_back(Run{let.index, 1, 0, let.ms, let.ms, let.ms});
            continue;
        }
        runs.resize(runs.size() - let.run.period);
        runs.push_back(let.run);
    }
    return runs;
}

namespace {

// A request's fields but its time, in the order its key holds them.
std::array<uint32_t*, 11> KeyFields(LogEntry& entry) {
    return {&entry.device, &entry.message, &entry.flags,     &entry.from,
            &entry.to,     &entry.item,    &entry.track,     &entry.format,
            &entry.result, &entry.value,   &entry.timeFormat};
}

} // namespace

std::string RequestKey(const LogEntry& entry) {
    LogEntry fields = entry;
    std::string key(KeyFields(fields).size() * sizeof(uint32_t), '\0');
    size_t at = 0;
    for (const uint32_t* field : KeyFields(fields)) {
        std::memcpy(&key[at], field, sizeof *field);
        at += sizeof *field;
    }
    return key;
}

LogEntry RequestOf(const std::string& key, uint64_t ms) {
    LogEntry entry;
    entry.ms = ms;
    size_t at = 0;
    for (uint32_t* field : KeyFields(entry)) {
        if (at + sizeof *field > key.size()) break;
        std::memcpy(field, key.data() + at, sizeof *field);
        at += sizeof *field;
    }
    return entry;
}

std::string FoldedLine(const FoldOut& let) {
    if (!let.isRun) return ToJson(RequestOf(let.key, let.ms));
    JsonLine line;
    AddNumber(line, "ms", let.run.againMs);
    AddNumber(line, "repeat", let.run.repeats);
    AddNumber(line, "until", let.run.lastMs);
    if (let.run.period > 1) AddNumber(line, "block", let.run.period);
    return Closed(line);
}

} // namespace cddrive
