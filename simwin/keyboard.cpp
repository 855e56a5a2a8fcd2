// simwin: the keyboard. Key presses become queued key messages; the state that
// GetKeyState reports follows each key as its message is taken off the queue,
// so a handler sees the modifiers as they were when its key went down.
#include "simwin/internal.h"
#include "simwin/internal_user.h"
#include "simwin/sim_keyboard.h"

#include <array>

namespace {

struct Keyboard {
    std::array<bool, 256> down{};
    std::array<bool, 256> toggled{};
};

Keyboard keyboard;

constexpr LPARAM kAltContext = LPARAM(1) << 29;
constexpr LPARAM kWasDown = LPARAM(1) << 30;
constexpr LPARAM kGoingUp = LPARAM(1) << 31;

void Set(WORD key, bool down) {
    if (key > 0xFF) return;
    if (down && !keyboard.down[key]) keyboard.toggled[key] = !keyboard.toggled[key];
    keyboard.down[key] = down;
}

// The character a key makes with the current modifiers; 0 for none.
WPARAM CharacterOf(WPARAM key) {
    bool control = keyboard.down[VK_CONTROL];
    bool upper = keyboard.down[VK_SHIFT] != keyboard.toggled[VK_CAPITAL];
    if (key >= 'A' && key <= 'Z') {
        if (control && !keyboard.down[VK_MENU]) return key - 'A' + 1;
        return upper ? key : key + ('a' - 'A');
    }
    if (key >= '0' && key <= '9') return key;
    switch (key) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}

// One press as it reaches the queue: the key message of one key going down or up.
struct Press {
    HWND target;
    bool alt, control; // held while this key moves
    void Send(WORD key, bool down, bool repeat) const {
        bool system = (alt && !control) || key == VK_F10;
        UINT message =
            system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        LPARAM lParam = 1;
        if (alt && !(key == VK_MENU && !down)) lParam |= kAltContext;
        if (repeat || !down) lParam |= kWasDown;
        if (!down) lParam |= kGoingUp;
        sim::detail::Post(target, message, key, lParam, {true, key, down});
    }
};

} // namespace

SHORT GetKeyState(int key) {
    sim::detail::CountCall("GetKeyState");
    if (key < 0 || key > 0xFF) return 0;
    unsigned state = (keyboard.down[key] ? 0x8000u : 0u) | (keyboard.toggled[key] ? 1u : 0u);
    return static_cast<SHORT>(state);
}

BOOL TranslateMessage(const MSG* message) {
    sim::detail::CountCall("TranslateMessage");
    if (!message) return FALSE;
    UINT m = message->message;
    if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
        // The character comes next, ahead of anything queued behind the key.
        if (WPARAM character = CharacterOf(message->wParam))
            sim::detail::Post(message->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character,
                              message->lParam, {}, true);
    }
    return TRUE;
}

namespace sim {

void PressKey(WORD key, unsigned modifiers, unsigned repeats) {
    HWND target = FocusWindow();
    if (!target) return;
    Press press{target, false, false};
    if (modifiers & kControl) {
        press.Send(VK_CONTROL, true, false);
        press.control = true;
    }
    if (modifiers & kShift) press.Send(VK_SHIFT, true, false);
    if (modifiers & kAlt) {
        press.alt = true;
        press.Send(VK_MENU, true, false);
    }
    for (unsigned i = 0; i < repeats; ++i)
        press.Send(key, true, i > 0);
    press.Send(key, false, false);
    if (modifiers & kAlt) press.Send(VK_MENU, false, false);
    press.alt = false;
    if (modifiers & kShift) press.Send(VK_SHIFT, false, false);
    if (modifiers & kControl) {
        press.control = false;
        press.Send(VK_CONTROL, false, false);
    }
}

void SetKeyDown(WORD key, bool down) {
    Set(key, down);
}

bool KeyDown(WORD key) {
    return key <= 0xFF && keyboard.down[key];
}

} // namespace sim

namespace sim::detail {

void ApplyKeyChange(const KeyChange& change) {
    if (change.any) Set(change.key, change.down);
}

void ResetKeyboard() {
    keyboard = Keyboard{};
}

} // namespace sim::detail
