// Install and uninstall: the driver file in the system folder and its
// registration for "cdaudio", with what it replaced kept under the
// product's key (pelavocd/keys.h). Both leave the machine as they found it
// when they cannot finish.
#pragma once

#include <string>
#include <vector>

#include "pelavocd/keys.h"

namespace pelavodrive {

int Install();
int Uninstall();

// Windows reads only MCI32; the MCI key is Wine's (on Windows it names the
// 16-bit drivers, which are left alone).
std::vector<pelavocd::MciKey> RegisteredKeys();
// The mark, under the product's key, of an MCI key that install made, so
// that uninstall takes out that key too.
std::string MadeMark(const pelavocd::MciKey& key);
bool Installed();
// The platform's key names this driver for cdaudio.
bool Registered();

} // namespace pelavodrive
