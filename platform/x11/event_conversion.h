// An X key press onto the core's ArrowKeyDown, once, at the boundary. Pure functions over
// numbers: no connection is needed, so they are tested without a server.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace lumart::x11 {

// Which modifier bit of an X event's state carries each key. Shift, Lock and Control have fixed
// bits; Alt, Super and Num Lock sit on whichever of Mod1...Mod5 the keyboard map gives them.
struct ModifierBits {
    unsigned shift = 1u << 0;     // ShiftMask
    unsigned capsLock = 1u << 1;  // LockMask
    unsigned control = 1u << 2;   // ControlMask
    unsigned alt = 1u << 3;       // Mod1Mask on nearly every keyboard map
    unsigned numLock = 1u << 4;   // Mod2Mask
    unsigned super = 1u << 6;     // Mod4Mask
};

// The modifiers the user holds: Shift, Control, Alt (option) and Super (command). Caps Lock, Num
// Lock and the pointer buttons are none.
Modifiers modifiersOf(unsigned state, const ModifierBits& bits);

// The X key codes of the two arrow keys on the current keyboard map (0 when a key has none).
struct ArrowKeys {
    unsigned left = 0;
    unsigned right = 0;
};

// Which arrow the key is, or nothing for any other key.
std::optional<Arrow> arrowOf(unsigned xKeyCode, const ArrowKeys& arrows);

// A press as the server reported it: key code, modifier state, root position of the pointer.
struct KeyPressValues {
    unsigned keycode = 0;
    unsigned state = 0;
    int rootX = 0;
    int rootY = 0;
};

// The core's value for a press of an arrow, the pointer where the server had it; nothing for
// another key.
std::optional<ArrowKeyDown> arrowKeyDown(const KeyPressValues& press, const ArrowKeys& arrows,
                                         const ModifierBits& bits);

}  // namespace lumart::x11
