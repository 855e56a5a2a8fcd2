// Each example played on its disc with one drive request failing at a time:
// every kind of request (each message, and each item of a status) at every
// place in the run where a different request stands. A run of identical
// requests (the polls of a wait or a loop) is failed at its first, second and
// last request. Whatever fails, the program goes on as the commands define,
// ends on command, and leaves no block, atom, window or device behind.
#include "harness.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <set>

namespace {

using namespace hardening;
using cddrive::LogEntry;

constexpr uint32_t kQuantumMs = 8;
constexpr uint32_t kInjected = 278; // MCIERR_DRIVER: an error the drive never gives of itself

struct Sample {
    const char* file;
    const std::vector<uint32_t>* disc;
    uint64_t quitMs; // the script has run to its end well before
};

void PrintTo(const Sample& sample, std::ostream* out) {
    *out << sample.file;
}

// The place of a request among those of its kind: status requests are counted
// per item (as FailMciStatus counts them), the others per message.
struct Kind {
    uint32_t message;
    uint32_t item;
    bool operator<(const Kind& o) const {
        return std::tie(message, item) < std::tie(o.message, o.item);
    }
};

Kind KindOf(const LogEntry& e) {
    return {e.message, e.message == cddrive::kStatus ? e.item : 0};
}

struct Failure {
    size_t index; // in the log of the run without failures
    Kind kind;
    uint32_t nth; // 1 = the first of its kind
};

struct Outcome {
    int exitCode = -1;
    uint64_t endedAt = 0;
    std::vector<LogEntry> requests;
    size_t openDevices = 0, atoms = 0, windows = 0, blocksLeft = 0;
    // At the quit command: what the player held.
    bool scriptLeft = false, waiting = false, delaying = false, paused = false,
         drivePlaying = false;
};

Outcome Play(const Sample& example, const Failure* failure) {
    FreshStart();
    sim::SetQuantum(kQuantumMs);
    sim::InsertDisc(*example.disc);
    if (failure) {
        if (failure->kind.message == cddrive::kStatus)
            sim::FailMciStatus(failure->kind.item, kInjected, failure->nth);
        else
            sim::FailMci(failure->kind.message, kInjected, failure->nth);
    }
    Outcome run;
    sim::At(example.quitMs - 1, [&run] {
        run.scriptLeft = Player.currentPlayer != nullptr;
        run.waiting = Player.waiting;
        run.delaying = Player.delaying;
        run.paused = Player.paused;
        run.drivePlaying = sim::MciMode() == cddrive::kModePlay;
    });
    QuitAt(example.quitMs);
    run.exitCode = RunPelavo(Example(example.file));
    run.endedAt = sim::Elapsed();
    run.requests = sim::MciLog();
    run.openDevices = sim::MciOpenDevices();
    run.atoms = sim::LiveAtoms();
    run.windows = sim::LiveWindows();
    run.blocksLeft = EndProgram();
    return run;
}

bool SameRequest(const LogEntry& a, const LogEntry& b) {
    return a.message == b.message && a.flags == b.flags && a.item == b.item && a.track == b.track &&
           a.from == b.from && a.to == b.to && a.format == b.format;
}

// A request with its neighbours: the places in a run that differ.
struct Place {
    const LogEntry* before;
    const LogEntry* request;
    const LogEntry* after;
};

bool SamePlace(const Place& a, const Place& b) {
    auto same = [](const LogEntry* x, const LogEntry* y) {
        return x == y || (x && y && SameRequest(*x, *y));
    };
    return same(a.before, b.before) && SameRequest(*a.request, *b.request) &&
           same(a.after, b.after);
}

// The requests to fail: for each distinct place (a request between its two
// neighbours), its first, second and last occurrence. The polls of a wait or
// a loop, repeated for thousands of passes, so count as a few places.
std::vector<Failure> Places(const std::vector<LogEntry>& log) {
    std::map<Kind, uint32_t> seen;
    std::vector<uint32_t> nth(log.size());
    for (size_t i = 0; i < log.size(); ++i)
        nth[i] = ++seen[KindOf(log[i])];
    std::vector<Place> distinct;
    std::vector<std::vector<size_t>> occurrences;
    for (size_t i = 0; i < log.size(); ++i) {
        Place place{i > 0 ? &log[i - 1] : nullptr, &log[i],
                    i + 1 < log.size() ? &log[i + 1] : nullptr};
        size_t d = 0;
        while (d < distinct.size() && !SamePlace(distinct[d], place))
            ++d;
        if (d == distinct.size()) {
            distinct.push_back(place);
            occurrences.emplace_back();
        }
        occurrences[d].push_back(i);
    }
    std::set<size_t> chosen;
    for (const std::vector<size_t>& at : occurrences) {
        chosen.insert(at.front());
        if (at.size() > 1) chosen.insert(at[1]);
        chosen.insert(at.back());
    }
    std::vector<Failure> places;
    for (size_t i : chosen)
        places.push_back({i, KindOf(log[i]), nth[i]});
    return places;
}

// The index of the disc check's last request: the status of the disc's length.
size_t DiscCheckEnd(const std::vector<LogEntry>& log) {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].message == cddrive::kStatus && log[i].item == cddrive::kItemLength &&
            !(log[i].flags & cddrive::kTrack))
            return i;
    return 0;
}

std::string Describe(const LogEntry& e) {
    return "request " + std::to_string(e.message) + " item " + std::to_string(e.item) + " flags " +
           std::to_string(e.flags) + " at " + std::to_string(e.ms) + " ms";
}

void CheckFailedRun(const Sample& example, const Outcome& control, const Failure& f,
                    const Outcome& run) {
    const LogEntry& failed = control.requests[f.index];
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.endedAt, example.quitMs);
    EXPECT_LT(run.endedAt, example.quitMs + 25 * kQuantumMs) << "ended on the quit command";
    EXPECT_EQ(run.blocksLeft, 0u);
    EXPECT_EQ(run.atoms, 0u);
    EXPECT_EQ(run.windows, 0u);

    // Up to the failure the run is the same; there it fails with the injected error.
    ASSERT_GT(run.requests.size(), f.index);
    for (size_t i = 0; i < f.index; ++i) {
        ASSERT_TRUE(SameRequest(run.requests[i], control.requests[i])) << "request " << i;
        ASSERT_EQ(run.requests[i].result, control.requests[i].result) << "request " << i;
    }
    EXPECT_TRUE(SameRequest(run.requests[f.index], failed));
    EXPECT_EQ(run.requests[f.index].result, kInjected);

    // Shutdown stops the drive and closes the device (when one was opened),
    // whatever failed before; nothing is sent after that.
    const bool opened = f.kind.message != cddrive::kOpen;
    const std::vector<uint32_t> expected =
        opened ? std::vector<uint32_t>{cddrive::kStop, cddrive::kClose}
               : std::vector<uint32_t>{cddrive::kStop};
    ASSERT_GE(run.requests.size(), expected.size());
    std::vector<uint32_t> last;
    for (size_t i = run.requests.size() - expected.size(); i < run.requests.size(); ++i) {
        last.push_back(run.requests[i].message);
        EXPECT_GE(run.requests[i].ms, example.quitMs);
    }
    EXPECT_EQ(last, expected);
    const bool closeFailed = f.kind.message == cddrive::kClose;
    EXPECT_EQ(run.openDevices, closeFailed ? 1u : 0u);

    // Only a failed open leaves the program without a device to talk to.
    if (opened) {
        for (const LogEntry& e : run.requests)
            EXPECT_NE(e.result, cddrive::kErrInvalidDeviceId) << Describe(e);
    }
    // The open and the disc-length request of the disc check come first; one
    // of them failing refuses the script, so nothing plays.
    if (f.index <= DiscCheckEnd(control.requests)) {
        for (const LogEntry& e : run.requests)
            EXPECT_NE(e.message, cddrive::kPlay) << Describe(e);
    }
    // A delay always ends; a wait is held only while the drive plays, or while
    // the script has paused it (such a wait lasts until the next load).
    EXPECT_FALSE(run.delaying) << "a delay still pending at the quit";
    if (run.waiting) {
        EXPECT_TRUE(run.paused || run.drivePlaying) << "a wait held with the drive stopped";
    }
}

class MciFailures : public ::testing::TestWithParam<Sample> {};

TEST_P(MciFailures, EachRequestFailingInTurn) {
    const Sample& example = GetParam();
    const Outcome control = Play(example, nullptr);
    ASSERT_EQ(control.exitCode, 0);
    ASSERT_FALSE(control.scriptLeft) << "the script ends before the quit";
    ASSERT_EQ(control.requests.front().message, cddrive::kOpen);
    for (const LogEntry& e : control.requests)
        ASSERT_NE(e.result, kInjected) << "the injected error must be told apart";

    const std::vector<Failure> places = Places(control.requests);
    std::set<Kind> kinds;
    for (const Failure& f : places) {
        const LogEntry& failed = control.requests[f.index];
        SCOPED_TRACE(testing::Message()
                     << Describe(failed) << ", number " << f.nth << " of its kind");
        CheckFailedRun(example, control, f, Play(example, &f));
        kinds.insert(f.kind);
        if (HasFatalFailure()) return;
    }
    // Every kind of request the run makes was failed somewhere.
    for (const LogEntry& e : control.requests)
        EXPECT_EQ(kinds.count(KindOf(e)), 1u) << Describe(e);
    RecordProperty("injected", static_cast<int>(places.size()));
}

INSTANTIATE_TEST_SUITE_P(Examples, MciFailures,
                         ::testing::Values(Sample{"voyage.link", &kVoyageDisc, 110'000},
                                           Sample{"harbour.link", &kVoyageDisc, 70'000},
                                           Sample{"sea.link", &kSeaDisc, 20'000}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
