// simwin declarations: file.
#pragma once

#include "simwin/win_types.h"
