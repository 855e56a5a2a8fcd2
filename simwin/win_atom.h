// simwin declarations: atom.
#pragma once

#include "simwin/win_types.h"
