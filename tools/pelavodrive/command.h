// What the user asked of the drive tool, from its arguments: the verb (in any
// letter case, as Windows commands take them), its disc, or what is wrong
// with the line and how to put it right. Also the tool's texts that need no
// platform call.
#pragma once

#include <string>
#include <vector>

namespace pelavodrive {

enum class Verb { Install, Uninstall, Status, Insert, Eject, Help, Version, Wrong };

struct Command {
    Verb verb = Verb::Wrong;
    std::string disc;    // insert's
    std::string problem; // Wrong's, shown above the usage
};

Command ParseCommand(const std::vector<std::string>& args);

// The name of the driver file a registration names, without its folder;
// compared without regard to case.
bool NamesDriverFile(const std::string& registered, const std::string& file);

// A key under HKLM\SOFTWARE as a user finds it in the registry editor: a
// 32-bit program's view is under WOW6432Node on 64-bit Windows.
std::string ShownKey(const std::string& key, bool wow64);

// The first drive letter from D that the mask of letters in use (bit 0 A)
// leaves free; 0 when none is.
char FirstFreeLetter(unsigned long used);

// What install says of the driver file it replaces.
std::string ReplacingText(const std::string& installed, const std::string& ours, bool sameBytes);

// What status says of the installed driver's version against the tool's.
std::string VersionAgainstTool(const std::string& installed, const std::string& ours);

} // namespace pelavodrive
