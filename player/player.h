// The command list player: runs the current script one command per idle pass.
#pragma once

// One pass of supervision and stepping; called by the main loop after every pass.
void IdleStep();
