// The command line of linkcheck: options, the text report, exit statuses.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>

#include "cddrive/rip/text.h"
#include "pelavo_version.h"
#include "tools/linkcheck/ident.h"
#include "tools/linkcheck/linkcheck.h"
#include "tools/linkcheck/readlog.h"
#ifdef _WIN32
#include "tools/winconsole/arguments.h"
#endif
#ifdef LINKCHECK_PLAY
#include <unistd.h>

#include "cddrive/cddrive.h"
#include "cddrive/drivetext.h"
#include "tools/linkcheck/disccheck.h"
#include "tools/linkcheck/output.h"
#include "tools/linkcheck/play.h"
#include "tools/linkcheck/toc.h"
#include "tools/linkcheck/tracks.h"
#endif
#ifdef _WIN32
#include "tools/linkcheck/realmci.h"
#endif

namespace linkcheck {

namespace {

// The order of the values matters: RunFiles and PlayOne join statuses with std::max, so the
// highest wins. A refused file (1) followed by an unreadable one (2) ends the command with 2, and
// a run that was cut (3) outranks both.
constexpr int kExitLoaded = 0, kExitRefused = 1, kExitUsage = 2, kExitCut = 3;

// --then SECONDS FILE or --swap SECONDS DISC, as given.
struct EventOption {
    RunEvent::Kind kind;
    // Rounded from SECONDS by ParseSeconds, so --swap 1.5 none holds 1500 here.
    uint64_t ms;
    // Kept as typed. EventsOf reads it as a link file for a hand-off and as a disc for a swap.
    std::string text;
};

// The ...Given flags tell an option that is absent from one given with an empty value, such as
// --disc=. The render and timeline paths have no such flag: for them an empty string means the
// output was not asked for.
struct Options {
    bool help = false;
    bool version = false;
    bool json = false;
    bool quiet = false;
    bool warningsAreErrors = false;
    bool play = false;
    bool ident = false;
    bool tracks = false; // --tracks, or a disc given with no file
    bool everyRequest = false;
    bool millisecondSteps = false;
    bool discGiven = false;
    std::string disc;
    bool imageGiven = false;
    std::string image; // --image FILE
    bool tocGiven = false;
    std::string toc;      // --toc "FIRST LAST LEADOUT OFFSET..."
    std::string render;   // --render OUT.wav, or - for standard output
    std::string timeline; // --timeline OUT.svg
    bool phaseGiven = false;
    uint32_t phaseMs = 0; // --phase
    bool limitGiven = false;
    // Takes the player's own default, because SettingsOf copies this field into the settings
    // whether or not --for was given.
    uint64_t limitMs = PlaySettings{}.limitMs;
    std::vector<EventOption> events;
    bool readLogGiven = false;
    std::string readLog; // --read-log FILE, or - for standard input
    std::vector<std::string> files;
    bool insertedAsked = false; // linkcheck.exe looked for the user's inserted disc
    std::string inserted;       // and found this one ("" none)
};

// "--name=value" or "--name value"; false when the option is not this one.
bool TakeValue(const std::vector<std::string>& args, size_t& at, const std::string& name,
               std::string& value, std::string& error) {
    // A true result means only that the option was recognised. It may come with error set, which
    // ends the loop in ParseOptions, so callers must not overwrite an error that is already there.
    const std::string& arg = args[at];
    // The name is compared together with its "=", and only at the start of the argument, so
    // --format=json matches --format while --formats=json does not. An empty rest, as in --disc=,
    // is accepted as an empty value.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name) return false;
    if (at + 1 >= args.size()) {
        error = name + " needs a value";
        return true;
    }
    // Moves the caller's index onto the value, so that the loop's own ++at steps past it. The
    // value may start with a dash: --render - depends on that.
    value = args[++at];
    return true;
}

// Leaves ms untouched when it returns false, so a default already stored there survives.
bool ParseSeconds(const std::string& text, uint64_t& ms) {
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    // The empty text needs its own test, since strtod then stops at the terminating zero just as
    // it does after a whole number. For "5s" it stops at the s, which is refused. Writing
    // !(seconds >= 0) rather than seconds < 0 also catches NaN, and the upper bound shuts out
    // infinity and keeps the conversion to an integer in range.
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) return false;
    // Adding a half before the cut rounds to the nearest millisecond: 2.0006 seconds becomes
    // 2000.6, then 2001.1, and is stored as 2001.
    ms = static_cast<uint64_t>(seconds * 1000 + 0.5);
    return true;
}

// "--then SECONDS FILE", "--swap SECONDS DISC"; false when the option is not this one.
bool TakeEvent(const std::vector<std::string>& args, size_t& at, Options& options,
               std::string& error) {
    const std::string& arg = args[at];
    if (arg != "--then" && arg != "--swap") return false;
    const char* what = arg == "--then" ? "SECONDS FILE" : "SECONDS DISC";
    // Both words must follow as separate arguments; there is no "=" form. With --then 5 at the end
    // of the line, at + 2 is past the last argument and the option is reported as incomplete.
    if (at + 2 >= args.size()) {
        error = arg + " needs " + what;
        return true;
    }
    EventOption event{arg == "--then" ? RunEvent::Kind::HandOff : RunEvent::Kind::Swap, 0,
                      args[at + 2]};
    // On a bad number the event is still stored with 0 milliseconds, but error is now set, so
    // ParseOptions fails and the event is never run.
    if (!ParseSeconds(args[at + 1], event.ms))
        error = arg + " " + what + " takes a number of seconds first: \"" + args[at + 1] + "\"";
    // Skips the two words taken here; the loop in ParseOptions then steps past the last of them.
    at += 2;
    options.events.push_back(event);
    return true;
}

// Options without a value. A false return leaves the options unchanged, and ParseOptions goes on
// to try those that take one.
bool ParseFlag(const std::string& arg, Options& options) {
    if (arg == "-h" || arg == "--help")
        options.help = true;
    else if (arg == "--version")
        options.version = true;
    else if (arg == "-Werror")
        options.warningsAreErrors = true;
    else if (arg == "-q" || arg == "--quiet")
        options.quiet = true;
    else if (arg == "--play")
        options.play = true;
    else if (arg == "--ident")
        options.ident = true;
    else if (arg == "--json")
        options.json = true;
    else if (arg == "--tracks")
        options.tracks = true;
    else if (arg == "--every-request")
        options.everyRequest = true;
    else if (arg == "--millisecond-steps")
        options.millisecondSteps = true;
    else
        return false;
    return true;
}

// The options that need others, and what a build cannot do.
std::string CheckCombination(const Options& options) {
    // Help and version are answered whatever else was given, so a command such as --help --render
    // x.wav is not refused for lacking --play.
    if (options.help || options.version) return "";
#ifndef LINKCHECK_PLAY
    if (options.play)
        return "--play runs the program on the simulated platform: use the host build";
    if (options.discGiven) return "--disc describes the simulated drive's disc: use the host build";
    if (options.imageGiven || options.tocGiven)
        return "--image and --toc describe the simulated drive's disc: use the host build";
#endif
    // Each flag adds 0 or 1, so --disc with --toc gives 2 and is refused. A disc found by
    // TakeInsertedDisc has already set imageGiven and counts as one.
    int discs = options.discGiven + options.imageGiven + options.tocGiven;
    if (discs > 1) return "--disc, --image and --toc each give the disc: take one";
    if ((!options.render.empty() || !options.timeline.empty()) && !options.play)
        return "--render and --timeline need --play";
    if (!options.render.empty() && !options.imageGiven)
        return "--render needs --image: the audio comes from the image";
    // The settings hold a single render stream and a single timeline path, which a second file's
    // run would have to share.
    if ((!options.render.empty() || !options.timeline.empty()) && options.files.size() > 1)
        return "--render and --timeline draw one run: give one FILE";
    if (options.render == "-" && options.json)
        return "--render - puts the audio on standard output: no room for --format=json";
    if (options.limitGiven && !options.play) return "--for needs --play";
    if (options.phaseGiven && !options.play) return "--phase needs --play";
    if (options.everyRequest && !options.play) return "--every-request needs --play";
    if (options.millisecondSteps && !options.play) return "--millisecond-steps needs --play";
    if (!options.events.empty() && !options.play) return "--then and --swap need --play";
    if (options.readLogGiven &&
        (options.play || options.ident || options.tracks || discs > 0 || !options.files.empty()))
        return "--read-log lists a log: it takes no link file, disc, --play, --ident or --tracks";
    // A log needs no link file, so this must return before the test below that asks for one.
    if (options.readLogGiven) return "";
    if (options.ident && (options.play || !options.files.empty()))
        return "--ident takes no file and no --play";
    if (options.tracks && (options.play || options.ident || !options.files.empty()))
        return "--tracks takes no file, no --play and no --ident";
    if (options.tracks && discs == 0)
        return "--tracks needs the disc: --image FILE, --toc TOC or --disc TRACKS";
    // A disc alone does not select the track listing. It is refused like an empty command line,
    // but with a hint at --tracks; with --play the hint is left out, because --tracks does not go
    // with it.
    if (!options.ident && !options.tracks && options.files.empty())
        return discs == 0 || options.play ? "no file given"
                                          : "no file given (--tracks lists the disc's tracks)";
    return "";
}

#ifdef _WIN32
// linkcheck.exe given no disc checks against the one the user inserted in the
// virtual drive, as a program started now would find it; --ident asks the
// drive itself.
void TakeInsertedDisc(Options& options) {
    // A disc named on the command line takes precedence over the inserted one, and requests that
    // do not use the inserted disc return before it is looked up.
    if (options.help || options.ident || options.readLogGiven || options.discGiven ||
        options.imageGiven || options.tocGiven)
        return;
    // Set even when nothing is found, so that TellInsertedDisc can report an empty drive as well
    // as a disc.
    options.insertedAsked = true;
    options.inserted = InsertedDisc();
    if (options.inserted.empty()) return;
    // From here on the disc is treated exactly as if --image had named it, in the combination
    // checks as in the run itself.
    options.imageGiven = true;
    options.image = options.inserted;
}
#endif

// Which disc the check took, when it was not given.
void TellInsertedDisc(const Options& options, std::ostream& err) {
    if (!options.insertedAsked || options.quiet) return;
    if (options.inserted.empty())
        err << "linkcheck: no disc is in the virtual drive (pelavodrive insert DISC puts one "
               "in): checked without a disc\n";
    else
        err << "linkcheck: checked against the disc in the virtual drive, " << options.inserted
            << "\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    // Set by "--": each argument after it is a file, even one that begins with a dash.
    bool filesOnly = false;
    // Stops at the first error, so the message concerns the earliest faulty argument.
    for (size_t at = 0; at < args.size() && error.empty(); ++at) {
        const std::string& arg = args[at];
        std::string value;
        // The empty argument has to be tested before arg[0] is looked at. It counts as a file
        // name, and so does a lone "-".
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
        } else if (arg == "--") {
            filesOnly = true;
        } else if (ParseFlag(arg, options) || TakeEvent(args, at, options, error)) {
        } else if (TakeValue(args, at, "--format", value, error)) {
            // The test on error keeps the message from TakeValue: a final --format without a value
            // leaves value empty, and this line would otherwise replace "needs a value" with a
            // less fitting text.
            if (value != "text" && value != "json" && error.empty())
                error = "--format is text or json";
            // Sets the flag either way, so the later option wins: --json --format=text ends as
            // text.
            options.json = value == "json";
        } else if (TakeValue(args, at, "--disc", value, error)) {
            options.discGiven = true;
            options.disc = value;
        } else if (TakeValue(args, at, "--image", value, error)) {
            options.imageGiven = true;
            options.image = value;
        } else if (TakeValue(args, at, "--toc", value, error)) {
            options.tocGiven = true;
            options.toc = value;
        } else if (TakeValue(args, at, "--render", value, error)) {
            options.render = value;
        } else if (TakeValue(args, at, "--read-log", value, error)) {
            options.readLogGiven = true;
            options.readLog = value;
        } else if (TakeValue(args, at, "--timeline", value, error)) {
            options.timeline = value;
        } else if (TakeValue(args, at, "--phase", value, error)) {
            options.phaseGiven = true;
            char* end = nullptr;
            unsigned long ms = std::strtoul(value.c_str(), &end, 10);
            // strtoul accepts a minus sign and wraps the number round, so the sign is looked for
            // in the text itself. An empty value is tested apart because it also leaves end at the
            // terminating zero. Thus 999 passes, while 1000, -5 and 5ms are refused.
            if ((value.empty() || *end != '\0' || value[0] == '-' || ms > 999) && error.empty())
                error = "--phase takes milliseconds from 0 to 999: \"" + value + "\"";
            options.phaseMs = static_cast<uint32_t>(ms);
        } else if (TakeValue(args, at, "--for", value, error)) {
            options.limitGiven = true;
            if (!ParseSeconds(value, options.limitMs) && error.empty())
                error = "--for takes a number of seconds: \"" + value + "\"";
        } else {
            error = "unknown option " + arg;
        }
    }
#ifdef _WIN32
    // Must come before CheckCombination, so that --tracks or --render can be satisfied by the
    // inserted disc.
    if (error.empty()) TakeInsertedDisc(options);
#endif
    if (error.empty()) error = CheckCombination(options);
    return error.empty();
}

const char* SeverityWord(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

std::string Where(const CheckedFile& file, const Diagnostic& diagnostic) {
    if (diagnostic.line == 0) return file.argument + ": ";
    return file.argument + ":" + std::to_string(diagnostic.line) + ":" +
           std::to_string(diagnostic.column) + ": ";
}

std::string Header(const CheckedFile& file) {
    std::string text = file.argument + ": ident " + std::to_string(file.ident) + " (" +
                       (file.ident == 0 ? std::string("any disc") : LengthText(file.ident)) + "), ";
    text += file.name.empty() ? "no name" : "name \"" + cddrive::Printable(file.name) + "\"";
    size_t count = file.commands.size();
    return text + ", " + std::to_string(count) + (count == 1 ? " command" : " commands");
}

void PrintText(const CheckedFile& file, const Options& options, std::ostream& out,
               std::ostream& err) {
    // The listing needs a parsed file and gives way to --quiet; the diagnostics below are printed
    // in either case.
    if (file.parsed && !options.quiet) {
        out << Header(file) << "\n";
        for (const Command& command : file.commands)
            out << command.line << ": " << CommandText(command) << "\n";
    }
    // Messages quote the file's bytes and the path: nothing of them reaches a terminal raw.
    for (const Diagnostic& diagnostic : file.diagnostics)
        (file.readable ? out : err)
            << cddrive::Printable(Where(file, diagnostic)) << SeverityWord(diagnostic.severity)
            << ": " << cddrive::Printable(diagnostic.message) << "\n";
}

int FileStatus(const CheckedFile& file) {
    // An unreadable file is tested first because it is not loaded either, and would otherwise come
    // out as refused. A file refused for its size is marked readable and so gives 1.
    if (!file.readable) return kExitUsage;
    return file.Loaded() ? kExitLoaded : kExitRefused;
}

#ifdef LINKCHECK_PLAY
// The disc and the outputs of a run, with the images open for as long as they live.
struct Run {
    // Holds plain pointers into the other members: the disc image, the images of the swap events
    // and the render's stream. The settings must therefore not be used after this Run is gone.
    PlaySettings settings;
    std::unique_ptr<cddrive::Image> image;
    std::vector<std::unique_ptr<cddrive::Image>> swapImages;
    // Stays closed unless --render names a file. CommitRender puts the finished output in place.
    OutputFile renderFile;
};

// Opens --image, telling its warnings; false when it is refused.
bool OpenImageOf(const Options& options, Run& run, std::ostream& err) {
    std::vector<cddrive::ImageMessage> messages;
    run.image = cddrive::OpenImage(options.image, messages);
    for (const cddrive::ImageMessage& message : messages)
        err << cddrive::ToText(message) << "\n";
    // The messages are told before this test, so a refused image has its reasons printed already.
    if (!run.image) return false;
    const std::string refusal = ImageReadsALinkFile(run.image->Files(), options.files);
    if (!refusal.empty()) {
        err << cddrive::Printable(refusal) << "\n";
        // Drops the image so that a refusal leaves the run without a disc, as when the image could
        // not be opened.
        run.image.reset();
        return false;
    }
    run.settings.tocGiven = true;
    run.settings.toc = run.image->Contents();
    run.settings.discName = options.image;
    // Borrowed: run.image keeps the ownership and must stay set while the settings are in use.
    run.settings.image = run.image.get();
    return true;
}

// Before anything is opened for writing: no output is an input, nor the other output.
bool CheckOutputs(const Options& options, const Run& run, std::string& error) {
    // The inputs are the link files and, when an image is open, the files it reads from. The image
    // must therefore be opened before this check, or its files would be missing from the list.
    std::vector<std::string> inputs = options.files;
    if (run.image)
        inputs.insert(inputs.end(), run.image->Files().begin(), run.image->Files().end());
    error =
        OutputsOverInputs({{"--render", options.render}, {"--timeline", options.timeline}}, inputs);
    return error.empty();
}

bool OpenRender(const Options& options, Run& run, std::ostream& out, std::string& error) {
    if (options.render.empty()) return true;
    // The check stands before the file is opened, since an output that is also an input must be
    // caught while its contents are still intact.
    if (!CheckOutputs(options, run, error)) return false;
    if (options.render == "-") {
        // The caller's stream is used directly, so there is nothing to commit later, and the text
        // meant for standard output has to go elsewhere.
        run.settings.render = &out;
        return true;
    }
    if (!run.renderFile.Open(options.render, error)) {
        error = options.render + ": " + error;
        return false;
    }
    run.settings.render = &run.renderFile.Stream();
    run.settings.renderSeekable = run.renderFile.Seekable();
    return true;
}

// --swap's DISC: none, an image (a file of that name), or track lengths as --disc takes them.
bool SwapDisc(const Options& options, Run& run, RunEvent& event, std::ostream& err,
              std::string& error) {
    // Only the exact word "none" empties the drive. An empty list of track lengths is refused
    // further down.
    event.eject = event.argument == "none";
    if (event.eject) return true;
    std::error_code ignored;
    // The error code form does not throw. A path that cannot be examined counts as absent and is
    // tried as track lengths instead.
    if (std::filesystem::exists(event.argument, ignored)) {
        std::vector<cddrive::ImageMessage> messages;
        std::unique_ptr<cddrive::Image> image = cddrive::OpenImage(event.argument, messages);
        for (const cddrive::ImageMessage& message : messages)
            err << cddrive::ToText(message) << "\n";
        if (!image) {
            error = event.argument + ": refused as a disc image (--swap)";
            return false;
        }
        event.tocGiven = true;
        event.toc = image->Contents();
        // Taken before the move below. Moving the unique_ptr leaves the image itself where it is,
        // so this pointer stays valid, also when swapImages grows.
        event.image = image.get();
        run.swapImages.push_back(std::move(image));
        return true;
    }
    if (!options.render.empty()) {
        error = "--swap " + event.argument +
                ": with --render, each disc swapped in is an image (or none): the audio comes "
                "from it";
        return false;
    }
    // On success event.disc holds the lengths. An empty disc falls through to the error even
    // though the parser accepted it, and then no reason is appended.
    if (vdrive::ParseDisc(event.argument, event.disc, error) && !event.disc.empty()) return true;
    error = "--swap " + event.argument + ": no such image, nor track lengths" +
            (error.empty() ? std::string() : " (" + error + ")");
    return false;
}

// --then and --swap in time order; at one time, in the order given.
bool EventsOf(const Options& options, Run& run, std::ostream& err, std::string& error) {
    for (const EventOption& given : options.events) {
        RunEvent event;
        event.kind = given.kind;
        event.ms = given.ms;
        event.argument = given.text;
        // The file is read and checked now, not when its moment in the run comes. A refused or
        // unreadable file does not stop the setup: its result travels in the event.
        if (given.kind == RunEvent::Kind::HandOff)
            event.file = CheckFile(given.text, options.warningsAreErrors);
        else if (!SwapDisc(options, run, event, err, error))
            return false;
        run.settings.events.push_back(std::move(event));
    }
    // A stable sort keeps the given order among equal times: with events at 9, 5 and 5 seconds,
    // the two at 5 come first, in the order they were typed.
    std::stable_sort(run.settings.events.begin(), run.settings.events.end(),
                     [](const RunEvent& a, const RunEvent& b) { return a.ms < b.ms; });
    return true;
}

// The settings of --play and --ident; false with the reason (or, for an
// image, its messages already told) when they cannot be had.
bool SettingsOf(const Options& options, Run& run, std::ostream& out, std::ostream& err,
                std::string& error) {
    // The order of the steps below matters: the image is opened first, because the output check
    // needs its files, then the events are prepared, and the render is opened last, so that a bad
    // disc or event fails before anything is opened for writing.
    PlaySettings& settings = run.settings;
    settings.discGiven = options.discGiven;
    settings.limitMs = options.limitMs;
    settings.phaseMs = options.phaseMs;
    settings.everyRequest = options.everyRequest;
    settings.millisecondSteps = options.millisecondSteps;
    settings.drawTimeline = !options.timeline.empty();
    // Progress only where a person watches: neither output a pipe or a file.
    if (isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) && options.render != "-")
        settings.progress = &err;
    if (options.discGiven && !vdrive::ParseDisc(options.disc, settings.disc, error)) return false;
    if (options.tocGiven) {
        // A throwaway drive. Inserting the contents here shows whether a drive accepts them, so
        // the refusal comes with its reason before any file is handled.
        cddrive::Drive probe;
        if (!ParseToc(options.toc, settings.toc, error)) return false;
        if (!cddrive::InsertToc(probe, settings.toc)) {
            error = "no drive holds the disc of --toc \"" + options.toc +
                    "\": it needs a last track of two frames or more, and no frame " +
                    cddrive::kPastTheLastAddress;
            return false;
        }
        settings.tocGiven = true;
        settings.discName = "--toc " + options.toc;
    }
    if (options.imageGiven && !OpenImageOf(options, run, err)) {
        error = options.image + ": refused as a disc image";
        return false;
    }
    if (!EventsOf(options, run, err, error)) return false;
    // OpenRender returns at once when no render is asked for, without checking the outputs. This
    // covers a timeline given alone.
    if (options.render.empty() && !CheckOutputs(options, run, error)) return false;
    return OpenRender(options, run, out, error);
}

// SettingsOf with its reason told; false when the run cannot be had.
bool SetUpRun(const Options& options, Run& run, std::ostream& out, std::ostream& err) {
    std::string error;
    if (SettingsOf(options, run, out, err, error)) return true;
    err << "linkcheck: " << error << "\n";
    return false;
}

bool WriteTimeline(const std::string& path, const std::string& svg, std::ostream& err) {
    OutputFile file;
    std::string error;
    if (file.Open(path, error)) {
        file.Stream() << svg;
        // A failed Open and a failed Commit both fall through to the one message below, each with
        // its reason in error.
        if (file.Commit(error)) return true;
    }
    err << "linkcheck: " << path << ": " << error << "\n";
    return false;
}

// What the image found as it was read (a FLAC file whose signature does not
// match): the audio was put out all the same.
void TellImageWarnings(const PlaySettings& settings, std::ostream& err) {
    // A disc given by lengths or by --toc has no image to ask.
    if (!settings.image) return;
    std::vector<cddrive::ImageMessage> warnings;
    settings.image->TakeWarnings(warnings);
    for (const cddrive::ImageMessage& warning : warnings)
        err << cddrive::ToText(warning) << "\n";
}

// A render that stopped: a fault reading the image is the image's, any other
// the output's. Nothing of the render is left behind.
void TellRenderError(const PlayRun& played, const Options& options, std::ostream& err) {
    const std::string& culprit = played.renderReadFault ? options.image : options.render;
    err << "linkcheck: " << culprit << ": " << played.renderError;
    if (played.renderReadFault && options.render != "-")
        err << "; the render " << options.render << " is not written";
    err << "\n";
}

// Puts the render in its place once it is whole.
bool CommitRender(const PlayRun& played, const Options& options, Run& run, std::ostream& err) {
    // Returns before Commit, so an incomplete render is not put in its place.
    if (!played.renderError.empty()) {
        TellRenderError(played, options, err);
        return false;
    }
    if (options.render.empty() || options.render == "-") return true;
    std::string error;
    if (run.renderFile.Commit(error)) return true;
    err << "linkcheck: " << options.render << ": " << error << "\n";
    return false;
}

// Plays one checked file; a refusal by the disc check becomes the file's error.
int PlayOne(CheckedFile& file, Run& disc, const Options& options, std::ostream& out,
            std::ostream& err) {
    // The settings are shared by the files of one command, while the result, with its timeline,
    // requests and drawing, belongs to this file.
    PlayRun run = PlayFile(file, disc.settings);
    TellImageWarnings(disc.settings, err);
    if (run.refused) {
        file.status.code = LoadWrongDisc;
        // Goes in front because its line is 0, which keeps the list in order of line. As an error
        // it also makes Loaded false, so FileStatus gives 1 for a file that had parsed without
        // one.
        file.diagnostics.insert(file.diagnostics.begin(), {0, 0, Severity::Error, run.refusal});
    }
    bool written = CommitRender(run, options, disc, err);
    // The call stands to the left of && so that the timeline is written even when the render
    // failed; with the operands swapped it would be skipped.
    if (!options.timeline.empty())
        written = WriteTimeline(options.timeline, run.svg, err) && written;
    if (!written) return kExitUsage;
    if (options.render == "-") {
        // What the audio assumes: its disc and the phase of its clock.
        if (!options.quiet && !run.timeline.empty()) err << run.timeline.front() << "\n";
        // Standard output carries the audio here, so the refusal has to go to the error stream.
        if (run.refused) err << file.argument << ": error: " << run.refusal << "\n";
    } else if (options.json) {
        out << FileJson(file, &run.requests) << "\n";
    } else {
        // --quiet: the problems alone, the refusal among them.
        if (!options.quiet)
            for (const std::string& line : run.timeline)
                out << line << "\n";
        if (run.refused) out << file.argument << ": error: " << run.refusal << "\n";
    }
    // Told in every mode: a run cut short is not what the program would do.
    if (run.cut) {
        err << file.argument << ": " << run.cutNote << "\n";
        // FileStatus gives at most 2, so a cut run comes out as 3 even when the file was also
        // refused.
        return std::max(FileStatus(file), kExitCut);
    }
    return FileStatus(file);
}
#endif

int RunIdent(const Options& options, std::ostream& out, std::ostream& err) {
#ifdef LINKCHECK_PLAY
    Run run;
    if (!SetUpRun(options, run, out, err)) return kExitUsage;
    const PlaySettings& settings = run.settings;
#ifdef _WIN32
    // With no disc of its own, linkcheck.exe reads the machine's drive.
    DriveIdent ident =
        options.discGiven || options.imageGiven || options.tocGiven
            ? ReadVirtualIdent(settings.tocGiven ? DiscOfToc(settings.toc) : settings.disc)
            : ReadRealDriveIdent();
#else
    // An image counts as a given table of contents too, since OpenImageOf fills in toc. Only a
    // disc described by track lengths is used as it stands.
    DriveIdent ident =
        ReadVirtualIdent(settings.tocGiven ? DiscOfToc(settings.toc) : settings.disc);
#endif
#else
    (void)options;
    DriveIdent ident = ReadDriveIdent();
#endif
    // The member serves as both the test and the text: when set, it names the step that failed.
    if (ident.failed) {
        err << "linkcheck: the drive's " << ident.failed << " failed: " << MciErrorText(ident.error)
            << "\n";
        return kExitUsage;
    }
    out << "ident=" << ident.frames << "\n";
#ifdef LINKCHECK_PLAY
    // The name= line a link file for the image starts with.
    if (!settings.toc.title.empty())
        out << "name=" << cddrive::Printable(settings.toc.title) << "\n";
#endif
    return kExitLoaded;
}

int RunTracks(const Options& options, std::ostream& out, std::ostream& err) {
#ifdef LINKCHECK_PLAY
    Run run;
    if (!SetUpRun(options, run, out, err)) return kExitUsage;
    const PlaySettings& settings = run.settings;
    // A disc given by lengths is turned into a table of contents, so that one listing serves the
    // three ways of giving a disc.
    const cddrive::Toc toc =
        settings.tocGiven ? settings.toc : cddrive::TocOfLengths(settings.disc);
    // Reached with --disc none, which passes the check for a disc because the option was given,
    // yet leaves no track to list.
    if (toc.tracks.empty()) {
        err << "linkcheck: --disc none: the drive holds no disc\n";
        return kExitUsage;
    }
    const std::string origin = settings.tocGiven ? settings.discName : "--disc " + options.disc;
    // Only the JSON form has its line end added here; the text form is written as it comes.
    out << (options.json ? TracksJson(toc, origin) + "\n"
                         : TracksText(toc, origin, options.imageGiven));
    return kExitLoaded;
#else
    (void)options;
    (void)out;
    err << "linkcheck: --tracks reads the simulated drive's disc: use the host build\n";
    return kExitUsage;
#endif
}

// --read-log FILE (or - for standard input).
int RunReadLog(const std::string& path, std::ostream& out, std::ostream& err) {
    if (path == "-") return ReadLog(std::cin, "(standard input)", out, err);
    // Opened in binary so that the log's line ends reach ReadLog unchanged on Windows too.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "linkcheck: " << path << ": cannot read the log\n";
        return kExitUsage;
    }
    return ReadLog(file, path, out, err);
}

int RunFiles(const Options& options, std::ostream& out, std::ostream& err) {
#ifdef LINKCHECK_PLAY
    Run run;
    bool anyDisc = options.discGiven || options.imageGiven || options.tocGiven;
    // Set up once for the whole command, so a disc that cannot be had stops it before the first
    // file is checked. A plain check without a disc or --play skips the setup.
    if ((options.play || anyDisc) && !SetUpRun(options, run, out, err)) return kExitUsage;
    const PlaySettings& settings = run.settings;
#endif
    int status = kExitLoaded;
    for (const std::string& argument : options.files) {
        CheckedFile file = CheckFile(argument, options.warningsAreErrors);
#ifdef LINKCHECK_PLAY
        // Comes before the status is taken below, because with -Werror a disc warning can turn a
        // loaded file into a refused one.
        if (anyDisc) AddDiscWarnings(file, settings, options.warningsAreErrors);
        // --play tells the disc check as the run meets it.
        if (anyDisc && !options.play) AddDiscCheck(file, settings);
#endif
        // With the audio on standard output, the listing goes with the errors.
        std::ostream& listing = options.render == "-" ? err : out;
        // An unreadable file is told as text even with --json. PrintText sends its message to the
        // error stream, and the JSON record still follows on the output.
        if (!file.readable || !options.json) PrintText(file, options, listing, err);
        int fileStatus = FileStatus(file);
        bool played = false;
#ifdef LINKCHECK_PLAY
        if (options.play && file.readable) {
            // Replaces the status taken above, since the run may add a wrong disc, a failed output
            // or a cut.
            fileStatus = PlayOne(file, run, options, out, err);
            played = true;
        }
#endif
        // A played file has its JSON written by PlayOne, with the requests of the run; this covers
        // the files that were not played, among them unreadable ones under --play.
        if (options.json && !played) out << FileJson(file, nullptr) << "\n";
        // A failure does not end the loop: the remaining files are still handled, and the highest
        // status is kept.
        status = std::max(status, fileStatus);
    }
    return status;
}

} // namespace

int LinkcheckMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    std::string error;
    // Errors come before help: an unknown option next to --help is reported, and the help text is
    // not shown.
    if (!ParseOptions(args, options, error)) {
        err << "linkcheck: " << error << " (linkcheck --help tells more)\n";
        return kExitUsage;
    }
    if (options.help) {
        out << kHelpText;
        return kExitLoaded;
    }
    if (options.version) {
        out << "linkcheck " << PELAVO_VERSION << "\n";
        return kExitLoaded;
    }
#ifdef _WIN32
    // cmd hands a pattern over as it was typed.
    if (!winconsole::ExpandWildcards(options.files, error)) {
        err << "linkcheck: " << error << "\n";
        return kExitUsage;
    }
#endif
    // Returns ahead of the message about the inserted disc, which a log has no use for.
    if (options.readLogGiven) return RunReadLog(options.readLog, out, err);
    TellInsertedDisc(options, err);
    // CheckCombination has ruled out --ident together with --tracks, and either of them with
    // files, so the order of these tests hides no request.
    if (options.ident) return RunIdent(options, out, err);
    if (options.tracks) return RunTracks(options, out, err);
    return RunFiles(options, out, err);
}

} // namespace linkcheck
