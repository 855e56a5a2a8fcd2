// The scenario harness: runs, outside events and the timeline.
#include "tests/scenario/scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "cddrive/fold.h"
#include "cdaudio/cdaudio.h"
#include "player/player.h"
#include "registry/registry.h"
#include "tools/simrun/program.h"

namespace scenario {

namespace {

// Filled by Note while a run goes on, then copied by Timeline as the base to which it adds the
// simulation's own logs. SetUp empties it along with the fresh start, so a story holds the notes
// of one run only.
std::vector<Line> notes;
std::vector<std::string> shortened; // prefixes dropped from paths on the timeline

std::string Shorten(std::string text) {
    // Each search starts again from the beginning, so a prefix that forms when text around an
    // erased one closes up goes too. Prefixes must not be empty: find would return 0 for ever and
    // erase nothing.
    for (const std::string& prefix : shortened)
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.erase(at, prefix.size());
    return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// "[1] PLAY 0x000C from=T1 0:00.00 to=T2 0:00.00 -> 0": the drive's own
// rendering without its time, which the line carries.
std::string DriveText(const cddrive::LogEntry& entry) {
    std::string text = cddrive::ToText(entry);
    // Cuts through the first space, where the time ends. Without a space, npos + 1 wraps to 0 and
    // nothing is erased.
    text.erase(0, text.find(' ') + 1);
    return Replace(Replace(text, "MCI_", ""), "flags=", "");
}

std::string Time(uint64_t ms) {
    char text[32];
    // The remainder is padded to three digits: 3001 ms gives "3.001", not "3.1".
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// Shows one occurrence of a repeated group. The caller must keep at + period within lines.
std::string Group(const std::vector<Line>& lines, size_t at, size_t period) {
    if (period == 1) return lines[at].text;
    std::string text = "{";
    for (size_t k = 0; k < period; ++k)
        text += (k ? " | " : "") + lines[at + k].text;
    return text + "}";
}

} // namespace

void Note(const std::string& text) {
    notes.push_back({sim::Elapsed(), 0, Shorten(text)});
}

std::vector<Line> Timeline() {
    std::vector<Line> lines = notes;
    // Texts are built by appending: GCC 12 at -O3 warns falsely on "x" + string.
    for (const sim::MessageRecord& m : sim::MessageLog()) {
        // Sent messages are left out; only posted commands make a line.
        if (m.message != WM_COMMAND || m.sent) continue;
        std::string text = "WM_COMMAND ";
        lines.push_back({m.at, 1, text.append(std::to_string(m.wParam))});
    }
    for (const sim::WindowRecord& r : sim::WindowLog()) {
        std::string text = "p";
        text.append(std::to_string(sim::ProcessOf(r.window)))
            .append(" ")
            .append(sim::EventName(r.event));
        lines.push_back({r.at, 2, text});
    }
    for (const cddrive::LogEntry& e : sim::MciLog())
        lines.push_back({e.ms, 3, DriveText(e)});
    // The sources were appended one after another, so sorting by time and then rank interleaves
    // them. Stability matters: two drive requests in the same millisecond compare equal and must
    // stay in log order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.ms != b.ms ? a.ms < b.ms : a.rank < b.rank;
    });
    return lines;
}

std::vector<std::string> Compact(const std::vector<Line>& lines) {
    std::vector<std::string> texts;
    std::vector<uint64_t> times;
    for (const Line& line : lines) {
        texts.push_back(line.text);
        times.push_back(line.ms);
    }
    std::vector<std::string> out;
    // Texts and times are parallel to lines, so run.start also indexes lines.
    for (const cddrive::Run& run : cddrive::Fold(texts, times)) {
        std::string text =
            Time(run.firstMs) + " " + Group(lines, static_cast<size_t>(run.start), run.period);
        // repeats leaves out the first occurrence: 1998 repeats print as "x1999". A run seen once
        // gets neither count nor end time.
        if (run.repeats > 0)
            text += " x" + std::to_string(run.repeats + 1) + " to " + Time(run.lastMs);
        out.push_back(text);
    }
    return out;
}

uint64_t FirstAt(const std::string& text, uint64_t fromMs) {
    // The timeline is sorted by time, so the first match is the earliest. It is rebuilt on each
    // call and thus also covers a run still in progress.
    for (const Line& line : Timeline())
        if (line.ms >= fromMs && line.text.find(text) != std::string::npos) return line.ms;
    return UINT64_MAX;
}

size_t CountBetween(const std::string& text, uint64_t fromMs, uint64_t toMs) {
    size_t count = 0;
    for (const Line& line : Timeline())
        count += line.ms >= fromMs && line.ms <= toMs && line.text.find(text) != std::string::npos;
    return count;
}

std::string Story(const std::vector<std::string>& compact) {
    std::string text = "\n";
    for (const std::string& line : compact)
        text += line + "\n";
    return text;
}

namespace {

std::string Printed(std::string story) {
    if (std::getenv("PELAVO_PRINT_STORIES")) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::printf("%s.%s:\nR\"(%s)\"\n", test ? test->test_suite_name() : "",
                    test ? test->name() : "", story.c_str());
    }
    return story;
}

} // namespace

std::string Story() {
    return Printed(Story(Compact(Timeline())));
}

const char kStartUp[] = R"(
0.000 p1 created
0.000 p1 shown
0.000 p1 activated
0.000 p1 painted
3.000 p1 minimised
3.001 WM_COMMAND 3
)";

std::string StoryAfterStartUp() {
    const std::string story = Story(Compact(Timeline()));
    const std::string startUp = kStartUp;
    // A story shorter than the start-up text compares unequal as well, so the substr below never
    // starts past the end.
    if (story.compare(0, startUp.size(), startUp) != 0)
        return Printed("\n(not the usual start-up; the whole story)" + story);
    // The start-up text ends with a newline, so the cut falls between lines and the leading
    // newline has to be put back.
    return Printed("\n" + story.substr(startUp.size()));
}

void Scenario::SetUp() {
    simrun::FreshStart();
    notes.clear();
    char pattern[] = "/tmp/pelavo-scenario-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // The folder's name differs on every run; dropping it from notes lets stories match fixed
    // text.
    shortened = {folder + "/", Example("")};
}

void Scenario::TearDown() {
    EndScript(Player.currentPlayer);
    std::filesystem::remove_all(folder);
    simrun::ResetProgram();
}

std::string Scenario::Write(const std::string& name, const std::string& text) {
    std::string path = folder + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

int Scenario::Run(const std::string& text) {
    return simrun::RunPelavo(text);
}

// Schedule events before calling Run, which returns only when the program has exited. The callback
// keeps its own copy of text because it fires later, and notes the exit code once it is known.
void Scenario::StartAt(uint64_t ms, const std::string& text) {
    simrun::SecondStartAt(ms, text, [text](int code) {
        Note("second start " + text + " -> " + std::to_string(code));
    });
}

void Scenario::CommandAt(uint64_t ms, uint32_t command, int times) {
    simrun::CommandAt(ms, command, times, [command, times] {
        Note("outside WM_COMMAND " + std::to_string(command) +
             (times > 1 ? " x" + std::to_string(times) : ""));
    });
}

void Scenario::InsertDiscAt(uint64_t ms, const std::vector<uint32_t>& tracks) {
    // The track lengths are captured by copy, since the caller's vector may be gone by then. Their
    // sum identifies the disc in the note: {150, 75, 225} gives "disc of 450 frames inserted".
    sim::At(ms, [tracks] {
        uint32_t frames = 0;
        for (uint32_t t : tracks)
            frames += t;
        sim::InsertDisc(tracks);
        Note("disc of " + std::to_string(frames) + " frames inserted");
    });
}

void Scenario::At(uint64_t ms, std::function<void()> fn) {
    sim::At(ms, std::move(fn));
}

} // namespace scenario
