// Running the real program on simwin: a fresh process tree, the entry started
// as a process, outside senders, and a watchdog so that a program that never
// ends fails the test instead of hanging it.
#pragma once

#include "app/app.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tools/simrun/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace apptest {

// Virtual time after which a program that is still running fails the test.
constexpr uint64_t kWatchdogMs = 600'000;

// Back to a fresh process tree with the product's process-wide values cleared.
inline void ResetAll() {
    simrun::ResetProgram();
    sim::At(kWatchdogMs, [] {
        std::fprintf(stderr, "watchdog: the program did not end\n");
        std::abort();
    });
}

// Starts pelavo.exe with this command line and returns its exit code.
inline int StartPelavo(const std::string& commandLine) {
    return simrun::StartPelavo(commandLine);
}

inline void SendCommandAt(uint64_t ms, WPARAM command) {
    sim::At(ms, [command] { simrun::SendCommand(command); });
}

// The usual way out: WM_COMMAND 4 from another program.
inline void QuitAt(uint64_t ms) {
    SendCommandAt(ms, CmdQuit);
}

// Messages of one number (and, for WM_COMMAND, one wParam) that reached a window procedure.
inline std::vector<sim::MessageRecord> Delivered(UINT message, WPARAM wParam) {
    std::vector<sim::MessageRecord> found;
    for (const sim::MessageRecord& m : sim::MessageLog())
        if (m.message == message && m.wParam == wParam) found.push_back(m);
    return found;
}

// When the first event of a kind happened to the window; UINT64_MAX when never.
inline uint64_t FirstAt(HWND window, sim::WindowEvent event) {
    for (const sim::WindowRecord& r : sim::WindowLog())
        if (r.window == window && r.event == event) return r.at;
    return UINT64_MAX;
}

inline size_t Count(const std::vector<std::string>& trace, const std::string& name) {
    size_t n = 0;
    for (const std::string& call : trace)
        n += call == name;
    return n;
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { sim::Reset(); }
};

} // namespace apptest
