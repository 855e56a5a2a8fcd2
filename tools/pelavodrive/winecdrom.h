// Under Wine, a letter of CD-ROM type for programs that find their CD drive
// by its letter (GetDriveType, then "open X: type cdaudio"): a prefix has
// none unless one was set up. Wine takes a letter as a CD-ROM when its
// dosdevices folder links it and HKLM\Software\Wine\Drives names it "cdrom".
// Windows needs a kernel driver for such a letter, which the drive has not.
#pragma once

#include <string>
#include <vector>

#include "tools/pelavodrive/registry.h"

namespace pelavodrive {

// Makes the letter when the prefix has none, remembered under the product's
// key; what to tell goes to said. False with the reason in problem.
bool MakeWineCdrom(Journal& journal, std::vector<std::string>& said, std::string& problem);

// Takes out the letter install made, if it made one.
void RemoveWineCdrom(std::vector<std::string>& said);

} // namespace pelavodrive
