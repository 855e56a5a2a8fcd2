// FLAC files of a rip. Built with libFLAC on the host; a build without it
// (the i686 driver DLL) refuses FLAC files with a message that says how to
// get them played.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"

namespace cddrive {

// Opens a FLAC file as CD audio; null with an error in messages when it
// cannot be read or holds anything but 44.1 kHz 16-bit stereo.
std::unique_ptr<AudioFile> OpenFlacFile(const std::string& path,
                                        std::vector<ImageMessage>& messages);

} // namespace cddrive
