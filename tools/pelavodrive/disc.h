// The user's disc: a rip the drive tool read first and then named in the
// registry, where the driver finds it (pelavocd/keys.h).
#pragma once

#include <string>
#include <vector>

namespace pelavodrive {

int Insert(const std::string& typed);
int Eject();

// Whether a disc can be read now: its tracks, or the reader's reasons.
struct DiscCheck {
    bool readable = false;
    size_t tracks = 0;
    std::string title;
    std::vector<std::string> messages;
};
DiscCheck CheckDisc(const std::string& path);

// The settings of the environment that win over the inserted disc, told.
void ShowDiscSettings();

} // namespace pelavodrive
