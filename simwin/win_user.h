// simwin declarations: user.
#pragma once

#include "simwin/win_types.h"
