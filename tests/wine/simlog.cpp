// The simwin side of the Wine playback tests: runs pelavo.exe as a simulated
// process on the virtual drive, with the disc and the failures given in the
// texts the driver under Wine reads, and prints the requests the drive heard
// as the driver logs them: a JSON line each, a request or block of them that
// comes again right after itself counted on a line of its own.
//   simlog [--disc TEXT] [--fail TEXT] [--start MS ARGS]... --quit MS ARGS
// ARGS is the text after the program's name. Times count from the first
// request to the drive (the first load's open), so that a run under Wine,
// whose start-up takes its own time, can act at the same moments. --start
// hands ARGS over from a second start, --quit posts WM_COMMAND 4 from another
// program. The exit code is the program's; 2 for bad usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simwin/sim.h"
#include "cddrive/drivetext.h"
#include "cddrive/fold.h"
#include "tools/simrun/program.h"

namespace {

struct Event {
    uint64_t afterMs;
    bool quit;
    std::string args;
};

struct Settings {
    std::string disc = "none";
    std::string faults;
    std::vector<Event> events;
    std::string args;
    bool quitGiven = false;
};

int Usage(const char* why) {
    std::fprintf(stderr,
                 "simlog: %s\nusage: simlog [--disc TEXT] [--fail TEXT] "
                 "[--start MS ARGS]... --quit MS ARGS\n",
                 why);
    return 2;
}

bool Milliseconds(const char* text, uint64_t& ms) {
    char* end = nullptr;
    ms = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

bool ParseArguments(int argc, char** argv, Settings& settings) {
    int at = 1;
    for (; at < argc; ++at) {
        std::string flag = argv[at];
        if ((flag == "--disc" || flag == "--fail") && at + 1 < argc) {
            (flag == "--disc" ? settings.disc : settings.faults) = argv[++at];
        } else if (flag == "--quit" || flag == "--start") {
            Event event{0, flag == "--quit", ""};
            int needed = event.quit ? 1 : 2;
            if (at + needed >= argc || !Milliseconds(argv[++at], event.afterMs)) return false;
            if (!event.quit) event.args = argv[++at];
            settings.quitGiven |= event.quit;
            settings.events.push_back(event);
        } else {
            break;
        }
    }
    if (at + 1 != argc || !settings.quitGiven) return false;
    settings.args = argv[at];
    return true;
}

void PrintFolded(const std::vector<cddrive::FoldOut>& out) {
    for (const cddrive::FoldOut& let : out)
        std::printf("%s\n", cddrive::FoldedLine(let).c_str());
    std::fflush(stdout);
}

// The drive's requests since the last look, folded as the driver folds its log.
void Print(cddrive::Folder& folder, const std::vector<cddrive::LogEntry>& log) {
    std::vector<cddrive::FoldOut> out;
    for (const cddrive::LogEntry& entry : log)
        cddrive::Take(folder, cddrive::RequestKey(entry), entry.ms, out);
    PrintFolded(out);
}

// What the folder still holds, at the end of the run.
void PrintHeld(cddrive::Folder& folder) {
    std::vector<cddrive::FoldOut> out;
    cddrive::Flush(folder, out);
    PrintFolded(out);
}

void Schedule(const Event& event, uint64_t at) {
    if (event.quit)
        simrun::QuitAt(at);
    else
        simrun::SecondStartAt(at, event.args);
}

// Once a millisecond: prints what the drive heard since (all of it, should
// the runner's watchdog stop a program that does not quit), and on its
// first request puts the events on the clock.
void Watch(const std::vector<Event>* events, cddrive::Folder* folder, bool scheduled) {
    const std::vector<cddrive::LogEntry>& log = sim::MciLog();
    if (!scheduled && !log.empty()) {
        for (const Event& event : *events)
            Schedule(event, log.front().ms + event.afterMs);
        scheduled = true;
    }
    Print(*folder, log);
    sim::ClearMciLog();
    sim::At(sim::Elapsed() + 1, [events, folder, scheduled] { Watch(events, folder, scheduled); });
}

} // namespace

int main(int argc, char** argv) {
    simrun::FreshStart();
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) return Usage("bad arguments");
    std::string error;
    if (!vdrive::LoadDisc(sim::CdDrive(), settings.disc, error) ||
        !vdrive::AddFaults(sim::CdDrive(), settings.faults, error))
        return Usage(error.c_str());
    cddrive::Folder folder;
    sim::At(0, [&settings, &folder] { Watch(&settings.events, &folder, false); });
    int code = simrun::RunPelavo(settings.args);
    Print(folder, sim::MciLog());
    PrintHeld(folder);
    return code;
}
