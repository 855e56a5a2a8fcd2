// The "cd audio" device: its eleven commands drive the CD drive through the
// media control interface.
#pragma once

#include "registry/registry.h"

// Adds the device "cd audio" and its commands to the registry.
void RegisterCdAudio(BlockHandle registry);
