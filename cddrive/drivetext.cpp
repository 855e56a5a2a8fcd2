// Reading the disc and the failures of the virtual drive from their texts.
#include "cddrive/drivetext.h"

#include <cstdlib>
#include <vector>

#include "cddrive/rip/image.h"

namespace vdrive {

namespace {

// Both texts are cut at commas, and each piece is then parsed strictly: it must be used up to its
// last character, or the call returns false with a reason in error. LoadDisc gives the drive a
// disc only after ParseDisc has accepted the whole text, while AddFaults hands over each failure
// as soon as it is read. The helpers share no state but the two constant name tables.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    // The piece after the last separator is added even when empty, so the result has at least one
    // part: "" gives one empty part, "a," gives "a" and "".
    parts.push_back(text.substr(from));
    return parts;
}

// A decimal number of at most nine digits, nothing else.
bool Number(const std::string& text, uint32_t& value) {
    // Nine digits stay below 2^32, and the digit check keeps out the signs and spaces strtoul
    // would accept.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// Up to maxDigits digits from text[at] on into value; false when there are none.
bool TakeDigits(const std::string& text, size_t& at, size_t maxDigits, uint32_t& value) {
    size_t from = at;
    value = 0;
    while (at < text.size() && at - from < maxDigits && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
    return at > from;
}

// "M:SS.FF", "M:SS" or a count of frames; more than 0 frames.
bool ParseLength(const std::string& text, uint32_t& frames) {
    size_t at = 0;
    uint32_t minutes = 0, seconds = 0, rest = 0;
    if (!TakeDigits(text, at, 7, minutes)) return false;
    // Without a colon the number is the frame count itself: "18000" is 18000 frames.
    if (at == text.size()) {
        frames = minutes;
        return frames > 0;
    }
    // Seconds and frames may have one digit, read as a plain number: "4:5.4" is 4 minutes, 5
    // seconds and 4 frames, not 40.
    if (text[at++] != ':' || !TakeDigits(text, at, 2, seconds) || seconds > 59) return false;
    if (at < text.size() && (text[at++] != '.' || !TakeDigits(text, at, 2, rest) || rest > 74))
        return false;
    // A minute is 60 * 75 = 4500 frames; minutes are bounded before Frames computes with them.
    if (at != text.size() || minutes > cddrive::kMaxLeadout / 4500) return false;
    frames = cddrive::Frames(minutes, seconds, rest);
    return frames > 0;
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

// Leaves value untouched when no name matches, which ParseFault relies on for an item that is not
// given.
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
    // The item is optional: in "status:276" the lookup of "276" fails, at stays 1, and the same
    // part is read as the error. In "status:mode:276" at moves on to 2.
    if (fault.message == cddrive::kStatus && at < parts.size() &&
        Lookup(kItems, parts[at], fault.item))
        ++at;
    if (at >= parts.size() || !Number(parts[at++], fault.error) || fault.error == 0) return false;
    if (at < parts.size() && (!Number(parts[at++], fault.nth) || fault.nth == 0)) return false;
    // Parts left over refuse the text, such as an item after a message other than status.
    return at == parts.size();
}

} // namespace

// After a failure tracks may still hold the lengths read so far.
bool ParseDisc(const std::string& text, std::vector<uint32_t>& tracks, std::string& error) {
    tracks.clear();
    if (text == "none") return true;
    // 64 bits, because the lengths are summed before their number is checked.
    uint64_t total = 0;
    for (const std::string& length : Split(text, ',')) {
        uint32_t frames = 0;
        if (!ParseLength(length, frames)) {
            error = "a track length is M:SS.FF, M:SS or frames, more than 0: \"" + length + "\"";
            return false;
        }
        tracks.push_back(frames);
        total += frames;
    }
    if (tracks.size() > cddrive::kMaxTracks) {
        error = "no drive holds a disc of " + std::to_string(tracks.size()) + " tracks (" +
                std::to_string(cddrive::kMaxTracks) + " at most)";
        return false;
    }
    if (total > cddrive::kMaxLengthsTotal) {
        error = "the tracks end at " + cddrive::TimeText(cddrive::kLeadInFrames + total) + ", " +
                cddrive::kPastTheLastAddress;
        return false;
    }
    return true;
}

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
    if (!ParseDisc(text, tracks, error)) return false;
    if (tracks.empty() || !cddrive::InsertDisc(drive, tracks)) {
        error = "no drive holds that disc: \"" + text + "\"";
        return false;
    }
    return true;
}

bool AddFaults(cddrive::Drive& drive, const std::string& text, std::string& error) {
    // Split would make one empty part of an empty text, and ParseFault would refuse it.
    if (text.empty()) return true;
    for (const std::string& one : Split(text, ',')) {
        cddrive::Fault fault;
        if (!ParseFault(one, fault)) {
            error = "a failure is MSG[:ITEM]:ERROR[:NTH]: \"" + one + "\"";
            return false;
        }
        cddrive::AddFault(drive, fault);
    }
    return true;
}

} // namespace vdrive
