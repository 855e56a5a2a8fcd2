// Disc images: a rip (a CUE sheet with its BIN, WAVE or FLAC files, or a lone
// audio file) read as the disc in the drive. Plain C++ with the standard
// library, for the host and for i686: simwin, linkcheck and the driver DLL all
// read images through this one interface, so they answer alike and put out the
// same samples.
//
// Disc addresses here are absolute frames, lead-in included, as a drive's
// table of contents gives them: track 1 normally starts at frame 150 (0:02.00).
// Audio is CD audio: 75 frames a second, a frame 2352 bytes, 588 stereo
// samples of 16 bits, little-endian, left first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cddrive/rip/message.h"
#include "cddrive/rip/text.h"

namespace cddrive {

inline constexpr uint32_t kLeadInFrames = 150;
inline constexpr uint32_t kBytesPerFrame = 2352;
inline constexpr uint32_t kSamplesPerFrame = 588; // stereo sample pairs
inline constexpr uint32_t kSampleRate = 44100;
// The leadout of the longest disc: its last frame at 99:59.74, the last
// address a CD has. The drive, its disc text, sheets, lone files, tables of
// contents and generated discs all stop here, and say so in these words.
inline constexpr uint32_t kMaxLeadout = (99 * 60 + 59) * 75 + 74 + 1;
inline constexpr char kPastTheLastAddress[] = "past the last address a CD has (99:59.74)";
// The platform reports the last track one frame short; a drive needs it to
// have a frame to report.
inline constexpr uint32_t kMinLastTrackFrames = 2;

// One entry of the table of contents.
struct TocTrack {
    uint32_t number = 0; // 1..99
    bool audio = true;   // false: a data track (MODE1/2352, MODE2/2352, MODE1/2048...)
    uint32_t start = 0;  // absolute frame of its INDEX 01
};

// What a drive reads off the disc: its tracks in order and the leadout, the
// absolute frame just past the last track.
struct Toc {
    std::vector<TocTrack> tracks;
    uint32_t leadout = 0;
    std::string title;   // TITLE (or PERFORMER) of the sheet; empty when none
    std::string catalog; // CATALOG of the sheet (the UPC); empty when none
};

// One file of a rip read as a stream of CD frames. It holds at most one
// buffer of samples, whatever the file's size.
class AudioFile {
  public:
    virtual ~AudioFile() = default;
    // Whole frames in the file; a last frame the file holds only part of counts,
    // padded with silence.
    virtual uint64_t Frames() const = 0;
    // Puts frames [first, first + count) of the file into out (count * 2352
    // bytes, little-endian). False with the reason in error on a read fault.
    virtual bool Read(uint64_t first, uint32_t count, uint8_t* out, std::string& error) = 0;
    // Moves into messages what reading has found since the last call and taken
    // in spite of it (a FLAC rip found damaged once it was read to its end).
    virtual void TakeWarnings(std::vector<ImageMessage>& /*messages*/) {}
};

// How a sheet's FILE line says its data is stored.
enum class FileType { Binary, Motorola, Wave, Flac };

// Opens one audio file of a rip; null with an error message naming the file
// when it cannot be read as CD audio. Warnings (a size that is not a whole
// number of frames, a damaged FLAC signature) go to messages as well.
std::unique_ptr<AudioFile> OpenAudioFile(const std::string& path, FileType type,
                                         std::vector<ImageMessage>& messages);

// A whole disc image: its table of contents and its audio.
class Image {
  public:
    virtual ~Image() = default;
    virtual const Toc& Contents() const = 0;
    // Puts absolute frames [first, first + count) of the disc into out (count *
    // 2352 bytes): the audio of the files, silence for what no file holds
    // (lead-in, PREGAP, POSTGAP) and for data tracks. False with the reason in
    // error on a read fault or a frame at or past the leadout.
    virtual bool Read(uint32_t first, uint32_t count, uint8_t* out, std::string& error) = 0;
    // Moves into messages the warnings its files found while they were read.
    virtual void TakeWarnings(std::vector<ImageMessage>& /*messages*/) {}
    // The files it reads (the sheet, then each of its files in the sheet's
    // order), named as opened (a name the sheet writes in another case than
    // the file's, as the file has it): so that no output of a run is written
    // over one of them.
    virtual const std::vector<std::string>& Files() const = 0;
};

// Opens a CUE sheet, or a lone .wav, .flac or .bin (.raw and .pcm read as
// .bin) as a disc of one audio track. Null when refused; every refusal and
// warning is in messages.
std::unique_ptr<Image> OpenImage(const std::string& path, std::vector<ImageMessage>& messages);

} // namespace cddrive
