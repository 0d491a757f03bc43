// X11 input values onto the core's Quartz-numbered event view, once, at the boundary. Pure
// functions over numbers: no connection is needed, so they are tested without a server.
#pragma once

#include <cstdint>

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

// The flag word in the Quartz layout: Shift 0x20000, Control 0x40000, Alt as Option 0x80000,
// Super as Command 0x100000, Caps Lock 0x10000. Num Lock and the pointer buttons map to nothing.
EventFlags quartzFlags(unsigned state, const ModifierBits& bits);

// The X key codes of the two arrow keys on the current keyboard map (0 when a key has none).
struct ArrowKeys {
    unsigned left = 0;
    unsigned right = 0;
};

// 123 for the left arrow, 124 for the right one; any other key lands above the macOS range,
// on a code that is neither.
KeyCode quartzKeyCode(unsigned xKeyCode, const ArrowKeys& arrows);

inline constexpr KeyCode kOtherKeyBase = 0x10000;

}  // namespace lumart::x11
