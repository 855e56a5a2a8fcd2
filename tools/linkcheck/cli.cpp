// The command line of linkcheck: options, the text report, exit statuses.
#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "tools/linkcheck/ident.h"
#include "tools/linkcheck/linkcheck.h"
#ifdef LINKCHECK_PLAY
#include "tools/linkcheck/play.h"
#endif

namespace linkcheck {

namespace {

constexpr int kExitLoaded = 0, kExitRefused = 1, kExitUsage = 2;

struct Options {
    bool help = false;
    bool json = false;
    bool quiet = false;
    bool warningsAreErrors = false;
    bool play = false;
    bool ident = false;
    bool everyRequest = false;
    bool discGiven = false;
    std::string disc;
    bool limitGiven = false;
    uint64_t limitMs = 600'000;
    std::vector<std::string> files;
};

// "--name=value" or "--name value"; false when the option is not this one.
bool TakeValue(const std::vector<std::string>& args, size_t& at, const std::string& name,
               std::string& value, std::string& error) {
    const std::string& arg = args[at];
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name) return false;
    if (at + 1 >= args.size()) {
        error = name + " needs a value";
        return true;
    }
    value = args[++at];
    return true;
}

bool ParseSeconds(const std::string& text, uint64_t& ms) {
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) return false;
    ms = static_cast<uint64_t>(seconds * 1000 + 0.5);
    return true;
}

bool ParseFlag(const std::string& arg, Options& options) {
    if (arg == "-h" || arg == "--help")
        options.help = true;
    else if (arg == "-Werror")
        options.warningsAreErrors = true;
    else if (arg == "-q" || arg == "--quiet")
        options.quiet = true;
    else if (arg == "--play")
        options.play = true;
    else if (arg == "--ident")
        options.ident = true;
    else if (arg == "--every-request")
        options.everyRequest = true;
    else
        return false;
    return true;
}

// The options that need others, and what a build cannot do.
std::string CheckCombination(const Options& options) {
    if (options.help) return "";
#ifndef LINKCHECK_PLAY
    if (options.play)
        return "--play runs the program on the simulated platform: use the host build";
    if (options.discGiven) return "--disc describes the simulated drive's disc: use the host build";
#endif
    if (options.limitGiven && !options.play) return "--for needs --play";
    if (options.everyRequest && !options.play) return "--every-request needs --play";
    if (options.ident && (options.play || !options.files.empty()))
        return "--ident takes no file and no --play";
    if (!options.ident && options.files.empty()) return "no file given";
    return "";
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    bool filesOnly = false;
    for (size_t at = 0; at < args.size() && error.empty(); ++at) {
        const std::string& arg = args[at];
        std::string value;
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
        } else if (arg == "--") {
            filesOnly = true;
        } else if (ParseFlag(arg, options)) {
        } else if (TakeValue(args, at, "--format", value, error)) {
            if (value != "text" && value != "json" && error.empty())
                error = "--format is text or json";
            options.json = value == "json";
        } else if (TakeValue(args, at, "--disc", value, error)) {
            options.discGiven = true;
            options.disc = value;
        } else if (TakeValue(args, at, "--for", value, error)) {
            options.limitGiven = true;
            if (!ParseSeconds(value, options.limitMs) && error.empty())
                error = "--for takes a number of seconds: \"" + value + "\"";
        } else {
            error = "unknown option " + arg;
        }
    }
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
    text += file.name.empty() ? "no name" : "name \"" + file.name + "\"";
    size_t count = file.commands.size();
    return text + ", " + std::to_string(count) + (count == 1 ? " command" : " commands");
}

void PrintText(const CheckedFile& file, const Options& options, std::ostream& out,
               std::ostream& err) {
    if (file.parsed && !options.quiet) {
        out << Header(file) << "\n";
        for (const Command& command : file.commands)
            out << command.line << ": " << CommandText(command) << "\n";
    }
    for (const Diagnostic& diagnostic : file.diagnostics)
        (file.readable ? out : err) << Where(file, diagnostic) << SeverityWord(diagnostic.severity)
                                    << ": " << diagnostic.message << "\n";
}

int FileStatus(const CheckedFile& file) {
    if (!file.readable) return kExitUsage;
    return file.Loaded() ? kExitLoaded : kExitRefused;
}

#ifdef LINKCHECK_PLAY
bool PlaySettingsOf(const Options& options, PlaySettings& settings, std::string& error) {
    settings.discGiven = options.discGiven;
    settings.limitMs = options.limitMs;
    settings.everyRequest = options.everyRequest;
    return !options.discGiven || ParseDisc(options.disc, settings.disc, error);
}

// Plays one checked file; a refusal by the disc check becomes the file's error.
int PlayOne(CheckedFile& file, const PlaySettings& settings, const Options& options,
            std::ostream& out) {
    PlayRun run = PlayFile(file, settings);
    if (run.refused) {
        file.status.code = LoadWrongDisc;
        file.diagnostics.insert(file.diagnostics.begin(), {0, 0, Severity::Error, run.refusal});
    }
    if (options.json) {
        out << FileJson(file, &run.requests) << "\n";
    } else {
        for (const std::string& line : run.timeline)
            out << line << "\n";
        if (run.refused) out << file.argument << ": error: " << run.refusal << "\n";
    }
    return FileStatus(file);
}
#endif

int RunIdent(const Options& options, std::ostream& out, std::ostream& err) {
#ifdef LINKCHECK_PLAY
    PlaySettings settings;
    std::string error;
    if (!PlaySettingsOf(options, settings, error)) {
        err << "linkcheck: " << error << "\n";
        return kExitUsage;
    }
    DriveIdent ident = ReadVirtualIdent(settings.disc);
#else
    (void)options;
    DriveIdent ident = ReadDriveIdent();
#endif
    if (ident.failed) {
        err << "linkcheck: the drive's " << ident.failed << " failed: " << MciErrorText(ident.error)
            << "\n";
        return kExitUsage;
    }
    out << "ident=" << ident.frames << "\n";
    return kExitLoaded;
}

int RunFiles(const Options& options, std::ostream& out, std::ostream& err) {
#ifdef LINKCHECK_PLAY
    PlaySettings settings;
    std::string error;
    if ((options.play || options.discGiven) && !PlaySettingsOf(options, settings, error)) {
        err << "linkcheck: " << error << "\n";
        return kExitUsage;
    }
#endif
    int status = kExitLoaded;
    for (const std::string& argument : options.files) {
        CheckedFile file = CheckFile(argument, options.warningsAreErrors);
#ifdef LINKCHECK_PLAY
        if (options.discGiven) AddDiscWarnings(file, settings.disc, options.warningsAreErrors);
#endif
        if (!file.readable || !options.json) PrintText(file, options, out, err);
        int fileStatus = FileStatus(file);
        bool played = false;
#ifdef LINKCHECK_PLAY
        if (options.play && file.readable) {
            fileStatus = PlayOne(file, settings, options, out);
            played = true;
        }
#endif
        if (options.json && !played) out << FileJson(file, nullptr) << "\n";
        status = std::max(status, fileStatus);
    }
    return status;
}

} // namespace

int LinkcheckMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        err << "linkcheck: " << error << " (linkcheck --help tells more)\n";
        return kExitUsage;
    }
    if (options.help) {
        out << kHelpText;
        return kExitLoaded;
    }
    if (options.ident) return RunIdent(options, out, err);
    return RunFiles(options, out, err);
}

} // namespace linkcheck
