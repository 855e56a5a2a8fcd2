// Writing generated test discs.
#include "tools/discgen/disc.h"

#include "cddrive/rip/sheet.h"
#include "cddrive/wavwriter.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cddrive/rip/image.h"

namespace discgen {
namespace {

constexpr uint32_t kChunkFrames = 588; // 1.4 MB a write
constexpr uint32_t kMaxTracks = 99;
constexpr uint32_t kMaxLeadout = cddrive::kMaxLeadout;

// unique_ptr calls this just for a non-null pointer, so a failed fopen can sit in a File and be
// tested afterwards. The result of fclose is dropped, which is why WritePiece flushes and checks
// first.
struct Closer {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, Closer>;

// One audio file of the rip: absolute frames [first, end).
struct Piece {
    uint32_t first = 0, end = 0;
    std::string name; // without folder
};

bool IsData(const DiscDesign& design, uint32_t track) {
    return std::find(design.data.begin(), design.data.end(), track) != design.data.end();
}

// The track (1-based) that holds an absolute frame, counting pregaps to
// their own track.
uint32_t TrackAt(const DiscDesign& design, const Plan& plan, uint32_t frame) {
    uint32_t track = 1;
    // The starts ascend, so the last match wins. Adding the gap moves each later border back to
    // the pregap: with a gap of 150 and track 2 at 18150, frame 17999 is track 1 and 18000 is
    // track 2.
    for (uint32_t t = 2; t <= plan.starts.size(); ++t)
        if (frame + design.gap >= plan.starts[t - 1]) track = t;
    return track;
}

void FillFrame(const DiscDesign& design, const Plan& plan, uint32_t frame, uint8_t* out) {
    uint32_t track = TrackAt(design, plan, frame);
    uint64_t first = uint64_t{frame} * kSamplesPerFrame;
    for (uint32_t i = 0; i < kSamplesPerFrame; ++i) {
        int16_t left = 0, right = 0;
        if (frame < kLeadIn || frame >= plan.leadout) {
        } else if (design.content == Content::Counter || IsData(design, track)) {
            // A data track gets the counter even on a tone disc.
            CounterPair(first + i, left, right);
        } else {
            Place place;
            place.track = track;
            // Signed arithmetic keeps a pregap's places negative: frame 18000 of a track that
            // starts at 18150 begins at sample -88200, which is 150 * 588 before INDEX 01.
            place.sample =
                static_cast<int64_t>(first + i) -
                static_cast<int64_t>(uint64_t{plan.starts[track - 1]} * kSamplesPerFrame);
            TonePair(place, left, right);
        }
        uint8_t* at = out + 4 * i;
        // The high byte comes from the unsigned value, so a negative sample shifts in no sign
        // bits: -2 is 0xFFFE and goes out as FE FF.
        at[0] = static_cast<uint8_t>(left & 0xFF);
        at[1] = static_cast<uint8_t>(static_cast<uint16_t>(left) >> 8);
        at[2] = static_cast<uint8_t>(right & 0xFF);
        at[3] = static_cast<uint8_t>(static_cast<uint16_t>(right) >> 8);
    }
}

std::string TypeWord(Format format) {
    return format == Format::Binary ? "BINARY" : format == Format::Motorola ? "MOTOROLA" : "WAVE";
}

std::string Extension(Format format) {
    return format == Format::Wave ? ".wav" : ".bin";
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TrackName(const std::string& stem, uint32_t track, Format format) {
    char number[8];
    std::snprintf(number, sizeof number, " %02u", track);
    return stem + number + Extension(format);
}

// The files of the rip and the absolute frames each holds.
std::vector<Piece> Pieces(const DiscDesign& design, const Plan& plan, const std::string& stem) {
    if (design.layout == Layout::Disc || design.lone)
        return {{kLeadIn, plan.leadout, stem + Extension(design.format)}};
    std::vector<Piece> pieces;
    uint32_t count = static_cast<uint32_t>(plan.starts.size());
    uint32_t headGap = design.layout == Layout::TrackGapHead ? design.gap : 0;
    for (uint32_t t = 1; t <= count; ++t) {
        // A piece ends where the next begins, so no frame is lost or doubled. With a gap of 150
        // and track 2 at 18150, the head layout splits the files at 18000 and the tail layout at
        // 18150.
        uint32_t first = t == 1 ? kLeadIn : plan.starts[t - 1] - headGap;
        uint32_t end = t == count ? plan.leadout : plan.starts[t] - headGap;
        pieces.push_back({first, end, TrackName(stem, t, design.format)});
    }
    return pieces;
}

void PutWaveHeader(FILE* file, uint64_t frames) {
    uint8_t header[cddrive::kWavHeaderBytes];
    // Check keeps the disc under 2^28 samples of 4 bytes, so the byte count stays below 2^30 and
    // the cast loses nothing.
    cddrive::WavHeader(header, static_cast<uint32_t>(frames * kBytesPerFrame));
    std::fwrite(header, 1, sizeof header, file);
}

bool WritePiece(const DiscDesign& design, const Plan& plan, const Piece& piece,
                const std::string& path, std::string& error) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = path + ": cannot be written";
        return false;
    }
    if (design.format == Format::Wave) PutWaveHeader(file.get(), piece.end - piece.first);
    std::vector<uint8_t> buffer(size_t{kChunkFrames} * kBytesPerFrame);
    for (uint32_t at = piece.first; at < piece.end; at += kChunkFrames) {
        uint32_t count = std::min(kChunkFrames, piece.end - at);
        FillFrames(design, plan, at, count, buffer.data());
        size_t bytes = size_t{count} * kBytesPerFrame;
        // FillFrames gives little-endian samples whatever the format; the swap turns the finished
        // chunk big-endian, data tracks included.
        if (design.format == Format::Motorola)
            for (size_t i = 0; i < bytes; i += 2)
                std::swap(buffer[i], buffer[i + 1]);
        if (std::fwrite(buffer.data(), 1, bytes, file.get()) != bytes) {
            error = path + ": write failed (disc full?)";
            return false;
        }
    }
    // Bytes still in the stdio buffer can fail here after the fwrite calls succeeded, so the flush
    // must come before the file closes.
    if (std::fflush(file.get()) != 0) {
        error = path + ": write failed (disc full?)";
        return false;
    }
    return true;
}

// The piece that holds an absolute frame.
size_t PieceAt(const std::vector<Piece>& pieces, uint32_t frame) {
    size_t i = 0;
    while (i + 1 < pieces.size() && frame >= pieces[i].end)
        ++i;
    return i;
}

// Each INDEX line stands under the FILE that holds its frame, so a pregap at
// the tail of the file before gets its INDEX 00 there and its INDEX 01 under
// the next FILE.
std::string Sheet(const DiscDesign& design, const Plan& plan, const std::vector<Piece>& pieces) {
    std::string sheet = "REM COMMENT \"generated by discgen: ";
    sheet += design.content == Content::Counter ? "counter content" : "tone content";
    sheet += "\"\n";
    if (!design.title.empty()) sheet += "PERFORMER \"discgen\"\nTITLE \"" + design.title + "\"\n";
    // No piece has this index, so the first INDEX line is sure to get a FILE line ahead of it.
    size_t current = pieces.size();
    for (uint32_t t = 1; t <= plan.starts.size(); ++t) {
        // A FILE line can fall between a track's two indexes; the flag keeps TRACK from being
        // written again after it.
        bool trackLine = false;
        for (uint32_t index = t > 1 && design.gap > 0 ? 0 : 1; index <= 1; ++index) {
            uint32_t frame = plan.starts[t - 1] - (index == 0 ? design.gap : 0);
            size_t piece = PieceAt(pieces, frame);
            if (piece != current) {
                sheet += "FILE \"" + pieces[piece].name + "\" " + TypeWord(design.format) + "\n";
                current = piece;
            }
            if (!trackLine) {
                char line[40];
                std::snprintf(line, sizeof line, "  TRACK %02u %s\n", t,
                              IsData(design, t) ? "MODE1/2352" : "AUDIO");
                sheet += line;
                trackLine = true;
            }
            // Sheet times count from the start of the file, not of the disc. With a gap of 150 in
            // the head layout, INDEX 00 is at frame 0 of the track's file and INDEX 01 at frame
            // 150.
            sheet += "    INDEX 0" + std::to_string(index) + " " +
                     cddrive::SheetTime(frame - pieces[piece].first) + "\n";
        }
    }
    return sheet;
}

} // namespace

bool Check(const DiscDesign& design, std::string& error) {
    if (design.tracks.empty() || design.tracks.size() > kMaxTracks) {
        error = "a disc has 1 to 99 tracks";
        return false;
    }
    // 64 bits wide, because up to 99 lengths of 32 bits could wrap a smaller sum and slip under
    // the limits below.
    uint64_t total = kLeadIn;
    for (size_t i = 0; i < design.tracks.size(); ++i) {
        // The next track's pregap is cut from the end of this one, so something must be left: a
        // gap of 150 needs at least 151 frames here. The last track just has to be longer than
        // zero.
        if (design.tracks[i] == 0 ||
            (i + 1 < design.tracks.size() && design.gap >= design.tracks[i])) {
            error = "track " + std::to_string(i + 1) + " is too short for a pregap of " +
                    std::to_string(design.gap) + " frames after it";
            return false;
        }
        total += design.tracks[i];
    }
    if (total > kMaxLeadout) {
        error = std::string("the disc would end ") + cddrive::kPastTheLastAddress;
        return false;
    }
    // This holds for tone discs too. 456522 frames make 268434936 samples and pass this test; one
    // frame more goes past 2^28.
    if (total * kSamplesPerFrame >= kCounterLimit) {
        error = "the counter content reaches no further than 101 minutes";
        return false;
    }
    if (design.lone && design.tracks.size() != 1) {
        error = "a lone audio file is a disc of one track";
        return false;
    }
    for (uint32_t track : design.data)
        if (track < 1 || track > design.tracks.size() || design.format == Format::Wave) {
            error = "a data track is one of the disc's tracks in a BIN or MOTOROLA file";
            return false;
        }
    return true;
}

Plan PlanOf(const DiscDesign& design) {
    Plan plan;
    // Lengths run from one INDEX 01 to the next, so pregaps need no place in the sum. Lengths of
    // 18000, 14440 and 22576 give starts of 150, 18150 and 32590 and a leadout of 55166.
    uint32_t at = kLeadIn;
    for (uint32_t length : design.tracks) {
        plan.starts.push_back(at);
        at += length;
    }
    plan.leadout = at;
    return plan;
}

uint32_t IdentOf(const Plan& plan) {
    return plan.leadout - plan.starts.front() - 1;
}

bool SetIdent(DiscDesign& design, uint32_t ident, std::string& error) {
    uint64_t before = 0;
    for (size_t i = 0; i + 1 < design.tracks.size(); ++i)
        before += design.tracks[i];
    // The lengths add up to ident + 1, so the tracks before the last must leave it at least one
    // frame. The ident is widened first, as the largest one would wrap to 0.
    if (uint64_t{ident} + 1 <= before) {
        error = "ident " + std::to_string(ident) + " leaves no room for the last track";
        return false;
    }
    // With ident 55015 and 32440 frames before it, the last track becomes 22576 long; its former
    // length plays no part. The track list must not be empty.
    design.tracks.back() = static_cast<uint32_t>(ident + 1 - before);
    return true;
}

std::string TocText(const Plan& plan) {
    std::string text =
        "1 " + std::to_string(plan.starts.size()) + " " + std::to_string(plan.leadout);
    for (uint32_t start : plan.starts)
        text += " " + std::to_string(start);
    return text;
}

void FillFrames(const DiscDesign& design, const Plan& plan, uint32_t first, uint32_t count,
                uint8_t* out) {
    // Each frame is made from its address alone, so a stretch gives the same bytes however it is
    // split into calls.
    for (uint32_t i = 0; i < count; ++i)
        FillFrame(design, plan, first + i, out + size_t{i} * kBytesPerFrame);
}

bool WriteDisc(const DiscDesign& design, const std::string& path, std::vector<std::string>& written,
               std::string& error) {
    if (!Check(design, error)) return false;
    Plan plan = PlanOf(design);
    std::string folder = path.substr(0, path.size() - BaseName(path).size());
    std::vector<Piece> pieces = Pieces(design, plan, BaseName(path));
    written.clear();
    if (!design.lone) {
        std::string sheetPath = path + ".cue";
        File sheet(std::fopen(sheetPath.c_str(), "wb"));
        std::string text = Sheet(design, plan, pieces);
        if (!sheet || std::fwrite(text.data(), 1, text.size(), sheet.get()) != text.size()) {
            error = sheetPath + ": cannot be written";
            return false;
        }
        written.push_back(sheetPath);
    }
    for (const Piece& piece : pieces) {
        // After a failure the files finished so far stay on disk and in `written`; the one that
        // failed is not listed.
        if (!WritePiece(design, plan, piece, folder + piece.name, error)) return false;
        written.push_back(folder + piece.name);
    }
    return true;
}

} // namespace discgen
