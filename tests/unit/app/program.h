// Running the real program on simwin (simrun starts it, sends it commands
// and watches for a hang): what reached its window, and a fixture.
#pragma once

#include "app/app.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tools/simrun/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace apptest {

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
    void SetUp() override { simrun::FreshStart(); }
    void TearDown() override { simrun::ResetProgram(); }
};

} // namespace apptest
