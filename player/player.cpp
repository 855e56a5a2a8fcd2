#include "player/player.h"

// Placeholder until the player lands: nothing to supervise.
void IdleStep() {}
