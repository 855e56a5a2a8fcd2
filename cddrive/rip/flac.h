// FLAC files of a rip, decoded with libFLAC (the system's on the host, a
// static cross-build in the i686 driver and linkcheck.exe).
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
