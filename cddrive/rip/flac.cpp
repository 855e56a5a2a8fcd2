// FLAC files of a rip through libFLAC's stream decoder, one block of samples
// at a time: reads in order decode the next block, a read that jumps seeks.
#include "cddrive/rip/flac.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cddrive/rip/regular.h"

namespace cddrive {
namespace {

// Where a sample lies in the file, as every message writes times.
std::string FileTime(uint64_t sample) {
    return TimeText(sample / kSamplesPerFrame);
}

// The name without its .flac, for the names of the new files that commands make.
std::string Stem(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".flac") == 0
               ? path.substr(0, path.size() - 5)
               : path;
}

// The conversion of a FLAC file to CD audio, as a command line to run.
std::string ConversionCommand(const std::string& path) {
    return "sox " + ShellQuoted(path) + " -r 44100 -b 16 -c 2 " +
           ShellQuoted(Stem(path) + ".cd.flac") + ", and name the new file in the sheet";
}

// A new file with the same audio and a header that tells its length, made by
// decoding the whole stream, whatever the header says, and encoding it again
// (flac's own re-encoding trusts the header's length, so it cannot mend it).
std::string MendCommand(const std::string& path) {
    return "flac -d -c --force-raw-format --endian=little --sign=signed " + ShellQuoted(path) +
           " | flac --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
           "--sample-rate=44100 -o " +
           ShellQuoted(Stem(path) + ".fixed.flac") + " -, and name the new file in the sheet";
}

// What STREAMINFO says of the stream.
struct StreamInfo {
    bool seen = false;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint64_t samples = 0; // 0: the encoder did not know
    uint32_t maxBlock = 0;
};

bool IsCdAudio(const StreamInfo& info) {
    return info.rate == kSampleRate && info.channels == 2 && info.bits == 16;
}

// A rate that audio files are made at; any other in a header is damage, not a
// format to convert from.
bool IsUsualRate(uint32_t rate) {
    constexpr uint32_t kRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                                   44100, 48000, 88200, 96000, 176400, 192000};
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

std::string Describe(const StreamInfo& info) {
    return std::to_string(info.rate) + " Hz " + std::to_string(info.bits) + "-bit " +
           std::to_string(info.channels) + " channel(s)";
}

// A FLAC stream starts with its marker, or with an ID3v2 tag that some taggers
// put in front of it.
bool StartsAsFlac(std::FILE* file) {
    char head[4] = {};
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::rewind(file);
    return read && (std::memcmp(head, "fLaC", 4) == 0 || std::memcmp(head, "ID3", 3) == 0);
}

// libFLAC's word for a damaged stream, as a user reads it.
std::string Damage(FLAC__StreamDecoderErrorStatus status) {
    switch (status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
        return "the decoder lost the frames' sync";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
        return "a frame header is damaged";
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
        return "a frame fails its CRC";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA:
        return "a metadata block is damaged";
    default:
        return FLAC__StreamDecoderErrorStatusString[status];
    }
}

class FlacFile final : public AudioFile {
  public:
    explicit FlacFile(std::string path) : path_(std::move(path)) {}
    ~FlacFile() override;
    // Opens the stream and reads its metadata; false with the refusal in problem.
    bool Open(std::string& problem);

    uint64_t Frames() const override {
        return (info_.samples + kSamplesPerFrame - 1) / kSamplesPerFrame;
    }
    bool Read(uint64_t first, uint32_t count, uint8_t* out, std::string& error) override;
    void TakeWarnings(std::vector<ImageMessage>& messages) override;

  private:
    static FLAC__StreamDecoderWriteStatus OnBlock(const FLAC__StreamDecoder*,
                                                  const FLAC__Frame* frame,
                                                  const FLAC__int32* const channels[], void* self);
    static void OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                           void* self);
    static void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                        void* self);

    bool Start(std::string& problem);
    bool CheckLength(std::string& problem);
    bool StreamGoesOn();
    uint64_t KeepTail(uint64_t next);
    bool Holds(uint64_t sample) const { return sample >= heldStart_ && sample < heldEnd_; }
    bool Fetch(uint64_t sample, std::string& error);
    bool Rewind(std::string& error);
    bool SeekTo(uint64_t sample, std::string& error);
    bool NextBlock(std::string& error);
    void CheckSignature();
    std::string DecoderFault() const;
    void Warn(const std::string& text) { warnings_.push_back(Message(false, path_, text)); }

    std::string path_;
    FLAC__StreamDecoder* decoder_ = nullptr;
    bool started_ = false;
    StreamInfo info_;
    // The one block of samples held, as CD audio bytes, after the last CD frame
    // of the block before it when that one came just before: samples
    // [heldStart_, heldEnd_).
    std::vector<uint8_t> held_;
    uint64_t heldStart_ = 0;
    uint64_t heldEnd_ = 0;
    bool newBlock_ = false;
    std::string blockFault_;
    // Every block from the first sample on was decoded in order, so libFLAC's
    // running MD5 covers the stream up to heldEnd_.
    bool inOrder_ = true;
    bool ended_ = false;
    bool damageTold_ = false;
    bool cutTold_ = false;
    // libFLAC's verdict on the signature came: later passes decode without it.
    bool signatureChecked_ = false;
    std::vector<ImageMessage> warnings_;
};

FlacFile::~FlacFile() {
    if (!decoder_) return;
    if (started_) FLAC__stream_decoder_finish(decoder_);
    FLAC__stream_decoder_delete(decoder_);
}

FLAC__StreamDecoderWriteStatus FlacFile::OnBlock(const FLAC__StreamDecoder*,
                                                 const FLAC__Frame* frame,
                                                 const FLAC__int32* const channels[], void* self) {
    FlacFile& file = *static_cast<FlacFile*>(self);
    const FLAC__FrameHeader& header = frame->header;
    if (header.channels != 2 || header.bits_per_sample != 16) {
        file.blockFault_ = "a block at " + FileTime(file.heldEnd_) + " holds " +
                           std::to_string(header.bits_per_sample) + "-bit " +
                           std::to_string(header.channels) +
                           " channel(s) audio, not the 16-bit stereo its header declares; the "
                           "file is damaged";
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const uint64_t first = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? header.number.sample_number
                               : uint64_t(header.number.frame_number) * header.blocksize;
    const uint64_t kept = file.KeepTail(first);
    file.held_.resize(size_t(kept + header.blocksize) * 4);
    uint8_t* out = file.held_.data() + kept * 4;
    for (uint32_t i = 0; i < header.blocksize; ++i) {
        const auto left = static_cast<uint16_t>(channels[0][i]);
        const auto right = static_cast<uint16_t>(channels[1][i]);
        out[0] = static_cast<uint8_t>(left);
        out[1] = static_cast<uint8_t>(left >> 8);
        out[2] = static_cast<uint8_t>(right);
        out[3] = static_cast<uint8_t>(right >> 8);
        out += 4;
    }
    file.heldStart_ = first - kept;
    file.heldEnd_ = first + header.blocksize;
    file.newBlock_ = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacFile::OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                          void* self) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const FLAC__StreamMetadata_StreamInfo& stream = metadata->data.stream_info;
    StreamInfo& info = static_cast<FlacFile*>(self)->info_;
    info.seen = true;
    info.rate = stream.sample_rate;
    info.channels = stream.channels;
    info.bits = stream.bits_per_sample;
    info.samples = stream.total_samples;
    info.maxBlock = stream.max_blocksize;
}

// A damaged frame: libFLAC goes on with silence in its place, or with the next
// frame it finds; the first one is told, as the rip is not what was ripped.
void FlacFile::OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                       void* self) {
    FlacFile& file = *static_cast<FlacFile*>(self);
    if (file.damageTold_ || !file.info_.seen) return;
    file.damageTold_ = true;
    file.Warn("the audio after " + FileTime(file.heldEnd_) + " is damaged (" + Damage(status) +
              "); it plays as silence where it cannot be decoded. Rip the disc again, or "
              "see the damage with flac -t " +
              ShellQuoted(file.path_));
}

// Before the block that starts at next: a reader that takes whole CD frames
// reads again the frame that the last block ended in, so when next follows
// that block, its last frame's worth of samples stays, moved to the front.
// Gives how many samples stay.
uint64_t FlacFile::KeepTail(uint64_t next) {
    if (next != heldEnd_ || heldEnd_ == heldStart_) return 0;
    const uint64_t kept = std::min<uint64_t>(kSamplesPerFrame, heldEnd_ - heldStart_);
    std::memmove(held_.data(), held_.data() + (heldEnd_ - heldStart_ - kept) * 4,
                 static_cast<size_t>(kept * 4));
    return kept;
}

// Initialises the decoder on the file and reads its metadata.
bool FlacFile::Start(std::string& problem) {
    std::FILE* file = OpenRegularFile(path_, problem);
    if (!file) return false;
    if (!StartsAsFlac(file)) {
        std::fclose(file);
        problem = "the file does not start as a FLAC stream ('fLaC'): it is no FLAC file; "
                  "name the FLAC file in the sheet, or rename this one after what it holds "
                  "(.wav, .bin)";
        return false;
    }
    FLAC__stream_decoder_set_md5_checking(decoder_, !signatureChecked_);
    // The decoder owns the file from here and closes it at its finish.
    if (FLAC__stream_decoder_init_FILE(decoder_, file, OnBlock, OnMetadata, OnError, this) !=
        FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        std::fclose(file);
        problem = "libFLAC cannot decode the file: " + DecoderFault();
        return false;
    }
    started_ = true;
    inOrder_ = true;
    ended_ = false;
    heldStart_ = heldEnd_ = 0;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || !info_.seen) {
        problem = "the file's FLAC header cannot be read (" + DecoderFault() +
                  "); the file is damaged or not FLAC";
        return false;
    }
    return true;
}

bool FlacFile::Open(std::string& problem) {
    decoder_ = FLAC__stream_decoder_new();
    if (!decoder_) {
        problem = "out of memory for a FLAC decoder";
        return false;
    }
    if (!Start(problem)) return false;
    if (!IsUsualRate(info_.rate)) {
        problem = "the file's header (STREAMINFO) says " + Describe(info_) +
                  ", which no audio file is made at: the header is damaged. Rip the disc "
                  "again, or restore the file from a copy (flac -t " +
                  ShellQuoted(path_) + " checks it)";
        return false;
    }
    if (!IsCdAudio(info_)) {
        problem = "the file holds " + Describe(info_) +
                  " audio; a CD needs 44.1 kHz 16-bit stereo: convert it with " +
                  ConversionCommand(path_);
        return false;
    }
    if (info_.samples == 0) {
        problem = "the file's header (STREAMINFO) gives its length as 0 samples (it was written "
                  "as a stream, not knowing its length), so no disc can be laid out from it; "
                  "mend it with " +
                  MendCommand(path_);
        return false;
    }
    held_.reserve(size_t(info_.maxBlock + kSamplesPerFrame) * 4);
    return CheckLength(problem);
}

// Decodes from the header's last sample on: true when the audio goes on past
// the length the header gives (the block there, or a block after it, ends
// later).
bool FlacFile::StreamGoesOn() {
    if (!FLAC__stream_decoder_seek_absolute(decoder_, info_.samples - 1)) return false;
    if (heldEnd_ > info_.samples) return true;
    newBlock_ = false;
    while (!newBlock_) {
        if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM ||
            !FLAC__stream_decoder_process_single(decoder_))
            return false;
    }
    return heldEnd_ > info_.samples;
}

// The header's length against the stream: a length past any CD whose audio
// ends before it is a damaged header (a file shorter than a plausible length
// is a rip cut short, told as it is read); audio past the length is a header
// that cuts it.
bool FlacFile::CheckLength(std::string& problem) {
    const uint64_t cdSamples = uint64_t{kMaxLeadout} * kSamplesPerFrame;
    if (info_.samples > cdSamples) {
        if (FLAC__stream_decoder_seek_absolute(decoder_, info_.samples - 1)) return true;
        problem = "the file's header (STREAMINFO) gives its length as " +
                  std::to_string(info_.samples) + " samples (" + FileTime(info_.samples) +
                  "), more than any CD holds, and its audio ends before that: the header is "
                  "damaged; mend it with " +
                  MendCommand(path_);
        return false;
    }
    const bool goesOn = StreamGoesOn();
    // A decoder that has met the stream's end is started afresh: libFLAC for
    // Windows finds no sample after a reset from there.
    FLAC__stream_decoder_finish(decoder_);
    started_ = false;
    if (goesOn) {
        // The MD5 signature covers the whole stream, which no read here reaches.
        signatureChecked_ = true;
        Warn("the file's header (STREAMINFO) gives its length as " + FileTime(info_.samples) +
             ", but its audio goes on past that: the header is wrong, and only the first " +
             FileTime(info_.samples) + " play; mend it with " + MendCommand(path_));
    }
    return Rewind(problem);
}

std::string FlacFile::DecoderFault() const {
    return FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder_)];
}

// Back to the first sample; from there the MD5 signature is checked again.
bool FlacFile::Rewind(std::string& error) {
    const bool rewound = started_ ? FLAC__stream_decoder_reset(decoder_) != 0 : Start(error);
    if (!rewound) {
        if (error.empty()) error = "cannot go back to the start of the file: " + DecoderFault();
        return false;
    }
    inOrder_ = true;
    ended_ = false;
    heldStart_ = heldEnd_ = 0;
    return true;
}

// libFLAC finds the sample through the seek table, or by searching the file
// when there is none; its MD5 check stops until the next rewind.
bool FlacFile::SeekTo(uint64_t sample, std::string& error) {
    if (!started_ && !Rewind(error)) return false;
    newBlock_ = false;
    inOrder_ = false;
    ended_ = false;
    if (!FLAC__stream_decoder_seek_absolute(decoder_, sample)) {
        error = "cannot find " + FileTime(sample) + " in the file (" + DecoderFault() +
                "); the file is damaged";
        // A failed seek leaves the decoder unusable until it is flushed.
        FLAC__stream_decoder_flush(decoder_);
        heldStart_ = heldEnd_ = 0;
        return false;
    }
    return newBlock_ && Holds(sample) ? true : NextBlock(error);
}

// Decodes the next block; at the end of the stream none comes.
bool FlacFile::NextBlock(std::string& error) {
    newBlock_ = false;
    while (!newBlock_) {
        if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM) {
            ended_ = true;
            return true;
        }
        if (!FLAC__stream_decoder_process_single(decoder_)) {
            error = blockFault_.empty() ? "cannot decode the file after " + FileTime(heldEnd_) +
                                              ": " + DecoderFault()
                                        : blockFault_;
            return false;
        }
    }
    if (inOrder_ && !signatureChecked_ && heldEnd_ >= info_.samples) CheckSignature();
    return true;
}

// The whole stream was decoded in order: libFLAC's verdict on its MD5
// signature comes with the decoder's finish (a file without one passes).
void FlacFile::CheckSignature() {
    inOrder_ = false;
    started_ = false;
    signatureChecked_ = true;
    if (!FLAC__stream_decoder_finish(decoder_))
        Warn("the decoded audio does not match the file's MD5 signature: the rip is damaged. "
             "Rip the disc again, or restore the file from a copy (flac -t " +
             ShellQuoted(path_) + " names the damaged frames)");
}

// Brings in the block that holds sample. Where the stream has nothing (a
// damaged frame skipped, a file cut short) the block comes later or none
// does, and the caller puts silence in between.
bool FlacFile::Fetch(uint64_t sample, std::string& error) {
    if (ended_ && sample >= heldEnd_) return true;
    if (started_ && sample == heldEnd_) return NextBlock(error);
    if (sample == 0) return Rewind(error) && NextBlock(error);
    return SeekTo(sample, error);
}

bool FlacFile::Read(uint64_t first, uint32_t count, uint8_t* out, std::string& error) {
    if (first + count > Frames()) {
        error = "frames " + std::to_string(first) + " to " + std::to_string(first + count) +
                " are past the file's end, " + std::to_string(Frames());
        return false;
    }
    uint64_t sample = first * kSamplesPerFrame;
    const uint64_t end = (first + count) * kSamplesPerFrame;
    while (sample < end) {
        if (!Holds(sample) && sample < info_.samples && !Fetch(sample, error)) return false;
        uint64_t stop = end;
        if (Holds(sample)) {
            stop = std::min(end, heldEnd_);
            // Both counts lie within the held block, so they fit a size_t.
            std::memcpy(out, held_.data() + (sample - heldStart_) * 4,
                        static_cast<size_t>((stop - sample) * 4));
        } else {
            if (heldStart_ > sample) stop = std::min(end, heldStart_);
            std::memset(out, 0, static_cast<size_t>((stop - sample) * 4));
            if (sample < info_.samples && ended_ && !cutTold_) {
                cutTold_ = true;
                Warn("the file ends at " + FileTime(sample) + ", before the " +
                     FileTime(info_.samples) +
                     " its header declares: the rip is cut short; the rest plays as silence");
            }
        }
        out += (stop - sample) * 4;
        sample = stop;
    }
    return true;
}

void FlacFile::TakeWarnings(std::vector<ImageMessage>& messages) {
    for (ImageMessage& warning : warnings_)
        messages.push_back(std::move(warning));
    warnings_.clear();
}

} // namespace

std::unique_ptr<AudioFile> OpenFlacFile(const std::string& path,
                                        std::vector<ImageMessage>& messages) {
    auto file = std::make_unique<FlacFile>(path);
    std::string problem;
    if (!file->Open(problem)) {
        messages.push_back(Message(true, path, problem));
        return nullptr;
    }
    file->TakeWarnings(messages); // what the opening found: a header that cuts the audio
    return file;
}

} // namespace cddrive
