/*
 * Translates X modifier states and key codes into the core's Quartz numbering, keeping no state
 * between calls.
 */
#include "platform/x11/event_conversion.h"

namespace lumart::x11 {

EventFlags quartzFlags(unsigned state, const ModifierBits& bits) {
    EventFlags flags = 0;
    if (state & bits.capsLock) flags |= kFlagAlphaShift;
    if (state & bits.shift) flags |= kFlagShift;
    if (state & bits.control) flags |= kFlagControl;
    if (bits.alt != 0 && (state & bits.alt)) flags |= kFlagAlternate;
    if (bits.super != 0 && (state & bits.super)) flags |= kFlagCommand;
    return flags;
}

KeyCode quartzKeyCode(unsigned xKeyCode, const ArrowKeys& arrows) {
    // Zero marks an arrow the map lacks, so key code 0 must not match it.
    if (xKeyCode != 0 && xKeyCode == arrows.left) return kKeyLeftArrow;
    if (xKeyCode != 0 && xKeyCode == arrows.right) return kKeyRightArrow;
    // X key code 38, for one, becomes 0x10026.
    return kOtherKeyBase + static_cast<KeyCode>(xKeyCode);
}

}  // namespace lumart::x11
