// Tables of contents for the virtual drive.
#include "tools/linkcheck/toc.h"

#include <cstdlib>
#include <sstream>

#include "cddrive/cddrive.h"
#include "cddrive/addresses.h"

namespace linkcheck {
namespace {

// Far above any frame of a disc, so that no number wraps.
constexpr unsigned long kMaxNumber = 99'999'999;

// The blank-parted numbers of a text; false when anything else stands there.
bool Numbers(const std::string& text, std::vector<uint32_t>& numbers) {
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        char* end = nullptr;
        unsigned long value = std::strtoul(word.c_str(), &end, 10);
        if (word[0] < '0' || word[0] > '9' || *end != '\0' || value > kMaxNumber) return false;
        numbers.push_back(static_cast<uint32_t>(value));
    }
    return true;
}

} // namespace

bool ParseToc(const std::string& text, cddrive::Toc& toc, std::string& error) {
    std::vector<uint32_t> n;
    const std::string form = "a table of contents is \"FIRST LAST LEADOUT OFFSET...\" in frames, "
                             "one offset a track, e.g. \"1 3 55166 150 18150 32590\"";
    if (!Numbers(text, n) || n.size() < 4) {
        error = form;
        return false;
    }
    uint32_t first = n[0], last = n[1], leadout = n[2];
    if (first < 1 || last > cddrive::kMaxTracks || last < first ||
        n.size() != 3 + last - first + 1) {
        error = form + ": tracks FIRST to LAST, 1 to 99, need LAST - FIRST + 1 offsets";
        return false;
    }
    if (leadout > cddrive::kMaxLeadout) {
        error = "the leadout " + std::to_string(leadout) + " lies " + cddrive::kPastTheLastAddress +
                "; a leadout is at most " + std::to_string(cddrive::kMaxLeadout);
        return false;
    }
    toc = cddrive::Toc{};
    for (uint32_t i = 3; i < n.size(); ++i) {
        uint32_t limit = i + 1 < n.size() ? n[i + 1] : leadout;
        if (n[i] >= limit) {
            error = form + ": each offset below the next one and the last below the leadout";
            return false;
        }
        cddrive::TocTrack track;
        track.number = first + i - 3;
        track.start = n[i];
        toc.tracks.push_back(track);
    }
    toc.leadout = leadout;
    return true;
}

// The last track as the platform reports it, one frame short of the leadout.
std::vector<uint32_t> DiscOfToc(const cddrive::Toc& toc) {
    cddrive::Drive drive;
    std::vector<uint32_t> lengths;
    if (!cddrive::InsertToc(drive, toc)) return lengths;
    for (uint32_t track = 1; track <= cddrive::TrackCount(drive); ++track)
        lengths.push_back(cddrive::TrackLength(drive, track));
    return lengths;
}

} // namespace linkcheck
