// simwin declarations: mm.
#pragma once

#include "simwin/win_types.h"
