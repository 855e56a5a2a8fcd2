// FLAC in a build without libFLAC (the i686 driver DLL and linkcheck.exe):
// every FLAC file is refused with the two ways to get it played.
#include "cddrive/rip/flac.h"

namespace cddrive {

std::unique_ptr<AudioFile> OpenFlacFile(const std::string& path,
                                        std::vector<ImageMessage>& messages) {
    std::string wave = path;
    if (wave.size() > 5 && wave.compare(wave.size() - 5, 5, ".flac") == 0)
        wave.replace(wave.size() - 5, 5, ".wav");
    else
        wave += ".wav";
    ImageMessage message;
    message.error = true;
    message.file = path;
    message.text = "this build plays no FLAC itself: start the rip with scripts/pelavo-wine, "
                   "which decodes its FLAC files once into a cache, or decode the file with "
                   "flac -d " +
                   ShellQuoted(path) + " (it writes " + ShellQuoted(wave) +
                   ") and name the .wav in the sheet";
    messages.push_back(message);
    return nullptr;
}

} // namespace cddrive
