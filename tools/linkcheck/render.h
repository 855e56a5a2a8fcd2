// --render: the audio the virtual drive puts out over a run, as a WAVE
// stream on the run's own clock: the image's samples while a stretch plays,
// silence while the drive is stopped or paused, so a second of the file is a
// second of the run. The drive's stretches (cddrive's Stretch) are the one
// account of what played when.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "cddrive/cddrive.h"
#include "cddrive/rip/image.h"

namespace linkcheck {

// The first stream sample at or after a time of the run: 44.1 to the ms.
uint64_t SampleAt(uint64_t ms);

class Renderer {
  public:
    // Writes to out; a seekable out gets the real sizes in its header at the
    // end, any other the sizes a streaming reader takes for "to the end".
    Renderer(cddrive::Image& image, std::ostream& out, bool seekable);

    bool Start(std::string& error);
    // Puts out the stream up to nowMs from the drive's stretches so far.
    bool Advance(const std::vector<cddrive::Stretch>& played, uint64_t nowMs, std::string& error);
    // Up to endMs, and the header's sizes where the stream can seek.
    bool Finish(const std::vector<cddrive::Stretch>& played, uint64_t endMs, std::string& error);

    // From ms on, plays come from this disc's audio (none: no disc); a
    // stretch is read from the disc that was in when it began.
    void ChangeDisc(uint64_t ms, cddrive::Image* image);

    uint64_t Written() const { return written_; } // stereo samples so far
    bool ReadFault() const { return readFault_; } // it stopped reading the image

  private:
    bool Silence(uint64_t until, std::string& error);
    bool Samples(cddrive::Image* image, uint64_t discSample, uint64_t count, std::string& error);
    cddrive::Image* ImageAt(uint64_t ms) const;
    bool Put(const uint8_t* bytes, size_t count, std::string& error);

    std::vector<std::pair<uint64_t, cddrive::Image*>> discs_; // from when each was in
    std::ostream& out_;
    bool seekable_;
    size_t next_ = 0; // the first stretch not yet put out whole
    uint64_t written_ = 0;
    bool readFault_ = false;
    std::vector<uint8_t> buffer_;
};

} // namespace linkcheck
