// simwin declarations: gdi.
#pragma once

#include "simwin/win_types.h"
