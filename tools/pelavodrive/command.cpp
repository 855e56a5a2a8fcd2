// The drive tool's command line and its texts, on no platform call: the host
// tests run them.
#include "tools/pelavodrive/command.h"

#include <cctype>

namespace pelavodrive {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct VerbWord {
    const char* word;
    Verb verb;
    bool takesDisc;
};

constexpr VerbWord kVerbs[] = {
    {"install", Verb::Install, false}, {"uninstall", Verb::Uninstall, false},
    {"status", Verb::Status, false},   {"insert", Verb::Insert, true},
    {"eject", Verb::Eject, false},     {"help", Verb::Help, false},
    {"--help", Verb::Help, false},     {"-h", Verb::Help, false},
    {"/?", Verb::Help, false},         {"--version", Verb::Version, false},
};

Command Wrong(const std::string& problem) {
    Command command;
    command.problem = problem;
    return command;
}

std::string Joined(const std::vector<std::string>& args, size_t from) {
    std::string text;
    for (size_t i = from; i < args.size(); ++i)
        text += (i > from ? " " : "") + args[i];
    return text;
}

} // namespace

Command ParseCommand(const std::vector<std::string>& args) {
    if (args.empty()) return Wrong("");
    const VerbWord* found = nullptr;
    for (const VerbWord& word : kVerbs)
        if (Lower(args[0]) == word.word) found = &word;
    if (found == nullptr) return Wrong("\"" + args[0] + "\" is not a command");
    if (!found->takesDisc) {
        if (args.size() > 1) return Wrong(args[0] + " takes nothing after it");
        Command command;
        command.verb = found->verb;
        return command;
    }
    if (args.size() < 2) return Wrong(args[0] + " needs the disc: a CUE sheet, or a lone file");
    if (args.size() > 2)
        return Wrong(
            "insert takes one disc; a name with blanks goes in quotes: pelavodrive insert \"" +
            Joined(args, 1) + "\"");
    Command command;
    command.verb = found->verb;
    command.disc = args[1];
    return command;
}

bool NamesDriverFile(const std::string& registered, const std::string& file) {
    std::string name = registered.substr(0, registered.find('\0'));
    const size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    return Lower(name) == Lower(file);
}

std::string ShownKey(const std::string& key, bool wow64) {
    const std::string software = "SOFTWARE\\";
    if (!wow64 || Lower(key.substr(0, software.size())) != Lower(software)) return "HKLM\\" + key;
    return "HKLM\\" + key.substr(0, software.size()) + "WOW6432Node\\" +
           key.substr(software.size());
}

char FirstFreeLetter(unsigned long used) {
    for (char letter = 'D'; letter <= 'Z'; ++letter)
        if ((used & (1ul << (letter - 'A'))) == 0) return letter;
    return 0;
}

std::string ReplacingText(const std::string& installed, const std::string& ours, bool sameBytes) {
    if (sameBytes) return "";
    if (installed.empty()) return "replacing a build without a version with " + ours;
    if (installed == ours) return "replacing another build of version " + ours;
    return "replacing version " + installed + " with " + ours;
}

std::string VersionAgainstTool(const std::string& installed, const std::string& ours) {
    if (installed.empty()) return "a build without a version (this tool is " + ours + ")";
    if (installed == ours) return installed + ", the same as this tool";
    return installed + "; this tool is " + ours + ": run pelavodrive install to put in " + ours;
}

} // namespace pelavodrive
