#include "cdaudio/cdaudio.h"

// Placeholder until the device's commands land: registers nothing.
void RegisterCdAudio(BlockHandle) {}
