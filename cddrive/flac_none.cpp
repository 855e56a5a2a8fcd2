// FLAC in a build without libFLAC: every FLAC file is refused.
#include "cddrive/flac.h"

namespace cddrive {

std::unique_ptr<AudioFile> OpenFlacFile(const std::string& path,
                                        std::vector<ImageMessage>& messages) {
    ImageMessage message;
    message.error = true;
    message.file = path;
    message.text = "FLAC is not read by this build; decode it to WAVE first "
                   "(flac -d FILE.flac) and name the .wav in the sheet";
    messages.push_back(message);
    return nullptr;
}

} // namespace cddrive
