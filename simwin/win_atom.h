// simwin declarations: the global atom table that all processes share.
#pragma once

#include "simwin/win_types.h"

ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
ATOM GlobalDeleteAtom(ATOM atom);
