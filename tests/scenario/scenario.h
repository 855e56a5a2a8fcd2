// Whole-program runs on simwin: pelavo.exe started as a process on the virtual
// drive, with scheduled events from outside (second starts, window commands,
// disc changes), and the run read back as one timeline of drive requests,
// window events and outside events at virtual times.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "simwin/sim.h"
#include "tools/simrun/program.h"

namespace scenario {

using simrun::Example;
using simrun::kSeaDisc;
using simrun::kVoyageDisc;

// One line of the timeline. Lines at the same millisecond keep the order in
// which the program made them: outside events fire before the pass that sees
// them, a message is delivered before the window reacts to it, and the drive
// hears the requests made while handling it or in the idle step after it.
struct Line {
    uint64_t ms;
    int rank; // 0 outside, 1 message, 2 window, 3 drive
    std::string text;
};

// The run so far, every line.
std::vector<Line> Timeline();
// The run in compact form, one string a line: "3.001 text". A run of lines
// with the same text, or of a group of up to six lines repeated, is one line:
// "3.002 text x1999 to 5.000", "7.004 {a | b} x20 to 7.023".
std::vector<std::string> Compact(const std::vector<Line>& lines);
// Compact lines as one text, each line ended by a newline and the whole
// begun by one, to compare with a raw string literal.
std::string Story(const std::vector<std::string>& compact);
// The whole run so far as a story. With PELAVO_PRINT_STORIES set in the
// environment, this and StoryAfterStartUp also print what they give as it
// stands in a test, so that a golden is updated by pasting.
std::string Story();

// The story's start in every run with a path at the clock's quantum of 1 ms:
// the window made, shown and painted, minimised three seconds on, and the
// first pass after that delivering the open-link request.
extern const char kStartUp[];
// The story from where runs differ: what follows kStartUp, begun by a
// newline as Story is. A run that did not start so gives its whole story
// under a line that says so, and fails the comparison showing all of it.
std::string StoryAfterStartUp();

// When the first line at or after `fromMs` that contains `text` happened;
// UINT64_MAX when none does.
uint64_t FirstAt(const std::string& text, uint64_t fromMs = 0);
// How many lines between the two times (both included) contain `text`.
size_t CountBetween(const std::string& text, uint64_t fromMs, uint64_t toMs);

// Records a line of the outside world at the present virtual time.
void Note(const std::string& text);

// simrun's fresh start with its watchdog, and a folder for link files.
class Scenario : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh run inside one test, for tables of cases.
    void Restart() {
        TearDown();
        SetUp();
    }

    // Writes a link file into the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text);

    // Starts pelavo.exe with this text after its name; returns the exit code.
    int Run(const std::string& text);
    // At ms, a second start hands `text` to the running copy; its exit code
    // and whether it made a window are noted on the timeline.
    void StartAt(uint64_t ms, const std::string& text);
    // At ms, another program posts WM_COMMAND with `command` to the window.
    void CommandAt(uint64_t ms, uint32_t command, int times = 1);
    void QuitAt(uint64_t ms) { CommandAt(ms, CmdQuit); }
    // At ms, the disc is changed (ejected and this one loaded).
    void InsertDiscAt(uint64_t ms, const std::vector<uint32_t>& tracks);
    // At ms, runs fn (a look at the state of the program while it runs).
    void At(uint64_t ms, std::function<void()> fn);

    std::string folder;
};

} // namespace scenario
