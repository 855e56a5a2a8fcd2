// --play: the whole program run on the simulated platform with the virtual
// drive, read back as a timeline. Host build only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"

#include "tools/linkcheck/ident.h"
#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {

// Something from outside the program at a time of the run.
struct RunEvent {
    enum class Kind { HandOff, Swap };
    Kind kind = Kind::HandOff;
    uint64_t ms = 0;
    std::string argument;  // --then: the path handed over; --swap: the disc as given
    CheckedFile file;      // --then: that file, as checked
    bool eject = false;    // --swap none
    bool tocGiven = false; // --swap IMAGE: its table of contents
    cddrive::Toc toc;
    std::vector<uint32_t> disc;      // --swap TRACKS
    cddrive::Image* image = nullptr; // --swap IMAGE: its audio, for the render
};

struct PlaySettings {
    bool discGiven = false;
    std::vector<uint32_t> disc;      // track lengths in frames; empty with --disc none
    uint64_t limitMs = 4 * 3600'000; // --for: the run's time limit; no disc's play reaches it
    bool everyRequest = false;
    bool millisecondSteps = false; // no jumps of the clock over passes that repeat
    bool tocGiven = false;         // --image or --toc: the disc is this table of contents
    cddrive::Toc toc;
    std::string discName;             // the image's path, or "--toc", for the header
    cddrive::Image* image = nullptr;  // --image: its audio, for the render
    std::ostream* render = nullptr;   // --render: the WAVE stream of the run
    bool renderSeekable = false;      // a file, whose header gets the real sizes
    std::ostream* progress = nullptr; // a terminal for progress lines, or none
    bool drawTimeline = false;        // --timeline: make the picture
    uint32_t phaseMs = 0;             // --phase: how far into a second of the clock the load comes
    std::vector<RunEvent> events;     // --then and --swap, in time order
    uint32_t tickStart = 0;           // GetTickCount at the run's start (tests: near the wrap)
};

struct PlayRun {
    std::vector<std::string> timeline; // text lines
    std::vector<std::string> requests; // JSON objects
    bool refused = false;              // the disc check refused the script
    std::string refusal;
    int exitCode = 0;             // the program's
    bool cut = false;             // the time limit ended the run
    std::string cutNote;          // what was cut, naming --for
    std::string renderError;      // why the render stopped, when it did
    bool renderReadFault = false; // it stopped on a fault reading the image
    std::string svg;              // the timeline's picture, with drawTimeline
};

// The disc a file gets without --disc: its ident in as many equal tracks as
// the highest track it names; four minutes a track when it has no ident.
std::vector<uint32_t> DefaultDisc(const CheckedFile& file);

// The disc the run plays on: --image or --toc, --disc, or DefaultDisc.
std::vector<uint32_t> DiscOf(const CheckedFile& file, const PlaySettings& settings);
// "a disc of 3 tracks (4:00.00, ...; 55015 frames)", or "no disc".
std::string DiscText(const std::vector<uint32_t>& tracks);
// A fresh program with the run's disc in the drive.
void FreshDrive(const PlaySettings& settings, const std::vector<uint32_t>& disc);

// Runs the program with the file's argument as its command line.
PlayRun PlayFile(const CheckedFile& file, const PlaySettings& settings);

// --ident against the virtual drive holding this disc.
DriveIdent ReadVirtualIdent(const std::vector<uint32_t>& disc);

} // namespace linkcheck
