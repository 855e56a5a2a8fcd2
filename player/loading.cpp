#include "player/loading.h"

// Placeholder until loading lands: the path is dropped.
void LoadLinkFile(const char*) {}
