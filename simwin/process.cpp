// simwin: simulated processes. Each start gets its own instance handle, command
// line and message queue; windows belong to the process that made them. A
// second start from a scheduled event runs nested inside the first, which is
// how one thread plays two programs that meet only through shared tables.
#include "simwin/internal.h"
#include "simwin/internal_user.h"
#include "simwin/sim_calls.h"
#include "simwin/sim_process.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::detail::Process;

struct Processes {
    // Indexed by id; entry 0 is the test itself. Ended processes stay, marked.
    std::vector<std::unique_ptr<Process>> all;
    std::vector<bool> running;
    unsigned current = 0;
    std::map<std::string, unsigned> failures;
    bool tracing = false;
    std::vector<std::string> trace;
    std::map<std::string, std::function<void()>> hooks;
};

Processes processes;

constexpr uintptr_t kFirstInstance = 0x00400000;
constexpr uintptr_t kInstanceStep = 0x00010000;

// The test itself is process 0, always there, with no program image.
void EnsureTestProcess() {
    if (!processes.all.empty()) return;
    auto self = std::make_unique<Process>();
    self->commandLine = "simwin.exe";
    processes.all.push_back(std::move(self));
    processes.running.push_back(true);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The runtime's own cut of the command line for the entry's lpCmdLine: the
// program name (quotes toggling) and the spaces and tabs after it go.
std::string RuntimeCut(const std::string& line) {
    size_t i = 0;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && IsBlank(line[i]))
            break;
    }
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return line.substr(i);
}

} // namespace

namespace sim {

int StartProcess(ProcessEntry entry, const char* commandLine) {
    EnsureTestProcess();
    auto process = std::make_unique<Process>();
    unsigned id = static_cast<unsigned>(processes.all.size());
    process->id = id;
    process->instance = reinterpret_cast<HINSTANCE>(kFirstInstance + id * kInstanceStep);
    process->commandLine = commandLine;
    process->argument = RuntimeCut(process->commandLine);
    Process& started = *process;
    processes.all.push_back(std::move(process));
    processes.running.push_back(true);

    unsigned parent = processes.current;
    processes.current = id;
    int code = entry(started.instance, nullptr, started.argument.data(), SW_SHOWDEFAULT);
    detail::DropProcessWindows(id);
    detail::CloseClipboardOf(id);
    detail::EndProcessSync(id);
    processes.running[id] = false;
    processes.current = parent;
    return code;
}

unsigned CurrentProcess() {
    return processes.current;
}

unsigned ProcessesStarted() {
    return processes.all.empty() ? 0 : static_cast<unsigned>(processes.all.size() - 1);
}

unsigned ProcessOf(HWND window) {
    return detail::WindowOwner(window);
}

HINSTANCE InstanceOf(unsigned process) {
    return process < processes.all.size() ? processes.all[process]->instance : nullptr;
}

void TraceCalls(bool on) {
    processes.tracing = on;
}

std::vector<std::string> CallTrace() {
    return processes.trace;
}

void BeforeCall(const char* function, std::function<void()> fn) {
    processes.hooks[function] = std::move(fn);
}

void FailCall(const char* function, unsigned n) {
    if (n == 0)
        processes.failures.erase(function);
    else
        processes.failures[function] = n;
}

} // namespace sim

namespace sim::detail {

Process& CurrentProcessRecord() {
    EnsureTestProcess();
    return *processes.all[processes.current];
}

Process* FindProcess(unsigned id) {
    EnsureTestProcess();
    return id < processes.all.size() && processes.running[id] ? processes.all[id].get() : nullptr;
}

void SwitchProcess(unsigned id) {
    processes.current = id;
}

bool IsProgramInstance(HINSTANCE instance) {
    for (size_t id = 1; id < processes.all.size(); ++id)
        if (processes.running[id] && processes.all[id]->instance == instance) return true;
    return false;
}

bool CallFails(const char* function) {
    auto it = processes.failures.find(function);
    if (it == processes.failures.end()) return false;
    if (--it->second > 0) return false;
    processes.failures.erase(it);
    return true;
}

void RunCallHook(const char* name) {
    if (processes.hooks.empty()) return;
    auto it = processes.hooks.find(name);
    if (it == processes.hooks.end()) return;
    std::function<void()> fn = std::move(it->second);
    processes.hooks.erase(it);
    fn();
}

void TraceCall(const char* name) {
    if (processes.tracing) processes.trace.emplace_back(name);
}

void ResetProcesses() {
    processes = Processes{};
}

} // namespace sim::detail
