// The simwin side of the Wine playback tests: runs pelavo.exe as a simulated
// process on the virtual drive, with the disc and the failures given in the
// texts the driver under Wine reads, and prints every request the drive
// heard as one JSON line, the shape the driver logs.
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

void Print(const std::vector<cddrive::LogEntry>& log) {
    for (const cddrive::LogEntry& entry : log)
        std::printf("%s\n", cddrive::ToJson(entry).c_str());
    std::fflush(stdout);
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
void Watch(const std::vector<Event>* events, bool scheduled) {
    const std::vector<cddrive::LogEntry>& log = sim::MciLog();
    if (!scheduled && !log.empty()) {
        for (const Event& event : *events)
            Schedule(event, log.front().ms + event.afterMs);
        scheduled = true;
    }
    Print(log);
    sim::ClearMciLog();
    sim::At(sim::Elapsed() + 1, [events, scheduled] { Watch(events, scheduled); });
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
    sim::At(0, [&settings] { Watch(&settings.events, false); });
    int code = simrun::RunPelavo(settings.args);
    Print(sim::MciLog());
    return code;
}
