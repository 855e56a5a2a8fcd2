// Where the drive's parts live on this machine, and their names as a user
// finds them: on 64-bit Windows a 32-bit program's system folder is SysWOW64
// and its view of HKLM\SOFTWARE is under WOW6432Node.
#pragma once

#include <string>

#include "pelavocd/keys.h"

namespace pelavodrive {

bool Wow64();
std::string PackagedDriver(); // beside this tool, as the package lays them out
std::string InstalledDriver();
std::string ShownDriver(); // InstalledDriver() as Explorer shows it
std::string Shown(const pelavocd::MciKey& key);
std::string ShownProductKey();
// The file where the driver writes what it has to say (its refusals of a
// disc among them), as the driver makes its name.
std::string NotesFile();

// A whole file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& path);
bool FileExists(const std::string& path);
// The version in a file's VERSIONINFO ("0.1.0"); "" when it has none.
std::string FileVersion(const std::string& path);

} // namespace pelavodrive
