// Control of simwin's keyboard: key presses as the user makes them, and the
// key state behind GetKeyState.
#pragma once

#include "simwin/win_types.h"

namespace sim {

// Modifier keys held around a key press.
enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };

// The user presses key with the modifiers: posts the key-down messages of the
// modifiers, `repeats` key-downs of the key (the later ones marked as repeats),
// then the key-ups in reverse order, to FocusWindow(). Alt without Control
// makes them system keys (WM_SYSKEYDOWN), as does F10. GetKeyState follows
// each key as its message is taken off the queue, as on the platform.
void PressKey(WORD key, unsigned modifiers = 0, unsigned repeats = 1);

// The window keys go to: the last one activated, or the one set here. Unlike
// the platform, a minimised window keeps it (a user would restore it first).
HWND FocusWindow();
void SetFocusWindow(HWND window);

// Sets a key's state at once, as if it were held since before the test.
void SetKeyDown(WORD key, bool down);
bool KeyDown(WORD key);

} // namespace sim
