// The sheet reader and the WAVE header reader over any bytes: whatever the
// input, a sheet is read or refused with a message, a laid-out disc is a table
// of contents in order with pieces that cover it from frame 0 to the leadout
// without a gap and stay inside their files, and a WAVE header names samples
// inside the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cddrive/rip/layout.h"
#include "cddrive/rip/sheet.h"
#include "cddrive/rip/wave.h"

namespace {

using namespace cddrive;

// The abort is what makes libFuzzer report a crash and keep the input that caused it.
[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

void Require(bool holds, const char* what, const std::string& detail = "") {
    if (!holds) Fail(what, detail);
}

bool HasError(const std::vector<ImageMessage>& messages) {
    for (const ImageMessage& message : messages)
        if (message.error) return true;
    return false;
}

// The two checks together make a refusal and an error message equivalent; messages that are not
// errors may come with either result. Each must also carry the sheet name that FuzzSheet passes
// in.
void CheckMessages(const std::vector<ImageMessage>& messages, bool refused) {
    Require(!refused || HasError(messages), "a refusal without an error message");
    Require(refused || !HasError(messages), "an error message without a refusal");
    for (const ImageMessage& message : messages)
        Require(message.file == "fuzz.cue" && !message.text.empty(), "a message without its place",
                ToText(message));
}

// Lengths for the sheet's files that hold its indexes, and some beyond; the
// input picks how many more.
std::vector<uint64_t> FileLengths(const Sheet& sheet, size_t size) {
    // Every file starts with 1 to 97 frames and grows to hold its furthest index. With size 201
    // the base is 1 + 201 % 97 = 8, and an index at frame 500 raises its file to 500 + 1 + 201 % 7
    // = 506.
    std::vector<uint64_t> frames(sheet.files.size(), 1 + size % 97);
    for (const SheetTrack& track : sheet.tracks)
        for (const SheetIndex* index : {&track.index0, &track.index1})
            if (index->set && index->frame + 1 + size % 7 > frames[index->file])
                frames[index->file] = index->frame + 1 + size % 7;
    // This overrides the growth above, so the last file may not hold its own indexes and the
    // layout also meets lengths that do not fit.
    if (size % 5 == 0 && !frames.empty()) frames.back() = 0; // one short file now and then
    return frames;
}

void CheckLayout(const Sheet& sheet, const std::vector<uint64_t>& frames, const DiscLayout& disc) {
    const Toc& toc = disc.toc;
    Require(toc.tracks.size() == sheet.tracks.size(), "tracks lost in the layout");
    Require(toc.leadout <= kMaxLeadout, "a leadout past 99:59:74");
    // One below the lead-in, so that the first track may start exactly at kLeadInFrames while each
    // later one must start strictly after its predecessor.
    uint32_t last = kLeadInFrames - 1;
    for (size_t i = 0; i < toc.tracks.size(); ++i) {
        Require(toc.tracks[i].number == i + 1, "a track numbered out of turn");
        Require(toc.tracks[i].start > last || (i == 0 && toc.tracks[i].start >= kLeadInFrames),
                "track starts out of order");
        last = toc.tracks[i].start;
    }
    // The loop shows that each track but the last has frames before the next one starts; the last
    // is bounded only by the leadout.
    Require(last < toc.leadout, "a last track of no frames");
    // The frame where the next piece must start. Pieces of 150 and 300 frames must start at 0 and
    // 150, and the leadout must then be 450.
    uint32_t at = 0;
    for (const DiscPiece& piece : disc.pieces) {
        Require(piece.start == at && piece.frames > 0, "pieces with a gap, overlap or no frames");
        // A negative file number means the piece takes no frames from a file, so there is no range
        // to check.
        if (piece.file >= 0)
            Require(static_cast<size_t>(piece.file) < frames.size() &&
                        piece.fileFrame + piece.frames <= frames[static_cast<size_t>(piece.file)],
                    "a piece outside its file");
        at += piece.frames;
    }
    Require(at == toc.leadout, "pieces that do not end at the leadout");
}

void FuzzSheet(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Sheet sheet;
    std::vector<ImageMessage> messages;
    const bool read = ReadSheet(text, "fuzz.cue", sheet, messages);
    CheckMessages(messages, !read);
    // Layout is tried only on a sheet that was read; the checks below do not apply to a refused
    // one.
    if (!read) return;
    Require(!sheet.tracks.empty() && sheet.tracks.size() <= 99,
            "a sheet read with 0 or >99 tracks");
    const std::vector<uint64_t> frames = FileLengths(sheet, size);
    DiscLayout disc;
    // Emptied so that the next check judges the layout's messages alone, without those left from
    // reading the sheet.
    messages.clear();
    const bool laid = LayOutDisc(sheet, frames, "fuzz.cue", disc, messages);
    CheckMessages(messages, !laid);
    if (laid) CheckLayout(sheet, frames, disc);
}

// Borrows the input without copying it, so the data must outlive the object.
class Bytes : public ByteSource {
  public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override {
        // The offset is tested first so that the subtraction cannot wrap, and no sum is formed
        // that could overflow. Of 100 bytes, a read of 4 at 98 is refused whole, since only 2
        // remain.
        if (offset > size_ || count > size_ - offset) return false;
        std::memcpy(out, data_ + offset, count);
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

void FuzzWave(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    WaveLayout layout;
    std::string problem;
    if (!ReadWaveHeader(bytes, "fuzz.wav", layout, problem)) {
        Require(!problem.empty(), "a WAVE refused without a reason");
        return;
    }
    // The offset must be shown to lie within size before size - layout.dataOffset is evaluated, or
    // the unsigned difference would wrap and let too long a range pass.
    Require(layout.dataOffset >= 20 && layout.dataOffset <= size &&
                layout.dataBytes <= size - layout.dataOffset,
            "WAVE samples outside the file");
}

} // namespace

// Both readers get the same bytes, and a refusal with its reason is a good outcome for either;
// only a broken check stops the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSheet(data, size);
    FuzzWave(data, size);
    return 0;
}
