// The disc check without a run: what the virtual drive holding the run's
// disc answers to the program's own requests, told as the file's diagnostics.
#include <algorithm>

#include "cdaudio/cdaudio.h"
#include "cdaudio/device.h"
#include "cdaudio/request.h"
#include "player/player.h"
#include "simwin/sim.h"
#include "tools/linkcheck/disccheck.h"
#include "tools/linkcheck/toc.h"
#include "tools/linkcheck/tracks.h"
#include "tools/simrun/program.h"

namespace linkcheck {

namespace {

// The drive's answer to the requests a command's stretch makes, from a drive
// standing at the disc's start; 0 for a command that names no stretch or
// starts where the drive happens to stand.
MCIERROR StretchError(const Command& command) {
    const int32_t* n = command.numbers;
    if (command.opcode == OpPlayTrack && n[0] != 0) {
        DiscAddress end{};
        return PlayTracks(static_cast<int16_t>(n[0]), static_cast<int16_t>(n[4]), end);
    }
    if ((command.opcode == OpPlay || command.opcode == OpLoop) && n[0] != 0 &&
        (command.opcode == OpPlay || n[4] != 0))
        return PlayRange(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    return 0;
}

void SortByLine(std::vector<Diagnostic>& diagnostics) {
    std::stable_sort(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
}

} // namespace

void AddDiscWarnings(CheckedFile& file, const PlaySettings& settings, bool warningsAreErrors) {
    std::vector<uint32_t> disc = DiscOf(file, settings);
    if (!file.parsed || disc.empty()) return;
    FreshDrive(settings, disc);
    const std::string where =
        DiscText(disc) + " (" + (settings.tocGiven ? settings.discName : "--disc") + ")";
    OpenCdDevice();
    for (const Command& command : file.commands) {
        if (StretchError(command) != MCIERR_OUTOFRANGE) continue;
        std::string outcome = command.opcode == OpLoop ? "the loop ends at once" : "nothing plays";
        file.diagnostics.push_back(
            {command.line, 1, warningsAreErrors ? Severity::Error : Severity::Warning,
             "the drive refuses this stretch as out of range on " + where + ": " + outcome});
    }
    CloseCdDevice();
    simrun::ResetProgram();
    SortByLine(file.diagnostics);
}

namespace {

// Where the drive's length comes from.
std::string LengthOrigin(const PlaySettings& settings) {
    if (settings.tocGiven) return settings.discName + ": " + IdentOrigin(settings.toc);
    return "--disc: the sum of its track lengths";
}

} // namespace

void AddDiscCheck(CheckedFile& file, const PlaySettings& settings) {
    if (!file.parsed || file.ident == 0) return;
    FreshDrive(settings, DiscOf(file, settings));
    DriveIdent drive = ReadDriveIdent();
    simrun::ResetProgram();
    if (!drive.failed && drive.frames == file.ident) return;
    std::string named =
        "the file names ident " + std::to_string(file.ident) + " (" + LengthText(file.ident) + ")";
    std::string reported = drive.failed
                               ? "the drive cannot tell its disc's length (" +
                                     MciErrorText(drive.error) + ", " + LengthOrigin(settings) + ")"
                               : "the drive reports " + std::to_string(drive.frames) + " (" +
                                     LengthText(drive.frames) + ", " + LengthOrigin(settings) + ")";
    // The ident's line as the parser read it.
    const uint32_t line = file.identLine;
    file.status.code = LoadWrongDisc;
    file.diagnostics.push_back({line, line ? 1u : 0u, Severity::Error,
                                "the disc check refuses the file (code 9): " + named + ", " +
                                    reported +
                                    (drive.failed ? "" : OneFrameRule(file.ident, drive.frames))});
    SortByLine(file.diagnostics);
}

} // namespace linkcheck
