// Reading the disc and the failures of the virtual drive from their texts.
#include "cddrive/settings.h"

#include <cstdlib>
#include <vector>

namespace vdrive {

namespace {

// Turns a disc's text into track lengths in frames, and a failure text into faults, and puts both
// into a cddrive::Drive. LoadDisc handles "none" and "open" itself and sends other texts through
// ParseDisc to InsertDisc; AddFaults hands each piece between commas to ParseFault, which cuts it
// again at colons. Split keeps empty parts, and an empty text gives one empty part, so a stray
// comma reaches the parsers and is refused there.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// A decimal number of at most nine digits, nothing else.
bool Number(const std::string& text, uint32_t& value) {
    // Nine digits stay below 2^32, and checking for digits first keeps out the signs and leading
    // spaces that strtoul would accept.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// "M:SS.FF": minutes of one to three digits, seconds and frames of two.
bool TrackLength(const std::string& text, uint32_t& frames) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 3 || text.size() != colon + 6 ||
        text[colon + 3] != '.')
        return false;
    uint32_t minute = 0, second = 0, frame = 0;
    if (!Number(text.substr(0, colon), minute) || !Number(text.substr(colon + 1, 2), second) ||
        !Number(text.substr(colon + 4, 2), frame) || second >= 60 ||
        frame >= cddrive::kFramesPerSecond)
        return false;
    frames = cddrive::Frames(minute, second, frame);
    return true;
}

struct Named {
    const char* name;
    uint32_t value;
};

constexpr Named kMessages[] = {
    {"open", cddrive::kOpen},     {"close", cddrive::kClose}, {"play", cddrive::kPlay},
    {"stop", cddrive::kStop},     {"pause", cddrive::kPause}, {"set", cddrive::kSet},
    {"status", cddrive::kStatus},
};

constexpr Named kItems[] = {
    {"length", cddrive::kItemLength},
    {"position", cddrive::kItemPosition},
    {"tracks", cddrive::kItemNumberOfTracks},
    {"mode", cddrive::kItemMode},
};

// Leaves value alone when no name matches; ParseFault relies on this to keep the fault's default
// item.
template <size_t N> bool Lookup(const Named (&table)[N], const std::string& name, uint32_t& value) {
    for (const Named& entry : table)
        if (name == entry.name) {
            value = entry.value;
            return true;
        }
    return false;
}

bool ParseFault(const std::string& text, cddrive::Fault& fault) {
    std::vector<std::string> parts = Split(text, ':');
    size_t at = 0;
    if (!Lookup(kMessages, parts[at++], fault.message)) return false;
    // The item is optional, so a word that is not one stays in place and is read as the error
    // number next: "status:276" and "status:mode:276" both pass. After any other message an item
    // fails as a number.
    if (fault.message == cddrive::kStatus && at < parts.size() &&
        Lookup(kItems, parts[at], fault.item))
        ++at;
    if (at >= parts.size() || !Number(parts[at++], fault.error) || fault.error == 0) return false;
    if (at < parts.size() && (!Number(parts[at++], fault.nth) || fault.nth == 0)) return false;
    // Parts left over refuse the whole text, as in "play:282:2:1".
    return at == parts.size();
}

} // namespace

bool LoadDisc(cddrive::Drive& drive, const std::string& text, std::string& error) {
    if (text == "none") {
        cddrive::RemoveDisc(drive);
        return true;
    }
    if (text == "open") {
        cddrive::RemoveDisc(drive);
        cddrive::OpenDoor(drive);
        return true;
    }
    std::vector<uint32_t> tracks;
    for (const std::string& length : Split(text, ',')) {
        uint32_t frames = 0;
        if (!TrackLength(length, frames)) {
            error = "a track length is M:SS.FF: \"" + length + "\"";
            return false;
        }
        tracks.push_back(frames);
    }
    if (!cddrive::InsertDisc(drive, tracks)) {
        error = "no drive holds that disc: \"" + text + "\"";
        return false;
    }
    return true;
}

bool AddFaults(cddrive::Drive& drive, const std::string& text, std::string& error) {
    // Split would give one empty part here, which ParseFault refuses.
    if (text.empty()) return true;
    for (const std::string& one : Split(text, ',')) {
        // A new fault for each piece, so that an item or count from one does not carry over to the
        // next.
        cddrive::Fault fault;
        if (!ParseFault(one, fault)) {
            error = "a failure is MSG[:ITEM]:ERROR[:NTH]: \"" + one + "\"";
            return false;
        }
        // Added as soon as it is read: when a later piece is refused, the earlier ones are already
        // in the drive.
        cddrive::AddFault(drive, fault);
    }
    return true;
}

} // namespace vdrive
