#include "platform/x11/event_conversion.h"

namespace lumart::x11 {

Modifiers modifiersOf(unsigned state, const ModifierBits& bits) {
    Modifiers modifiers;
    modifiers.shift = (state & bits.shift) != 0;
    modifiers.control = (state & bits.control) != 0;
    modifiers.option = bits.alt != 0 && (state & bits.alt) != 0;
    modifiers.command = bits.super != 0 && (state & bits.super) != 0;
    return modifiers;
}

std::optional<Arrow> arrowOf(unsigned xKeyCode, const ArrowKeys& arrows) {
    if (xKeyCode == 0) return std::nullopt;  // a map without one of the arrows
    if (xKeyCode == arrows.left) return Arrow::left;
    if (xKeyCode == arrows.right) return Arrow::right;
    return std::nullopt;
}

std::optional<ArrowKeyDown> arrowKeyDown(const KeyPressValues& press, const ArrowKeys& arrows,
                                         const ModifierBits& bits) {
    const auto arrow = arrowOf(press.keycode, arrows);
    if (!arrow) return std::nullopt;
    return ArrowKeyDown{*arrow, modifiersOf(press.state, bits),
                        Point{static_cast<double>(press.rootX), static_cast<double>(press.rootY)}};
}

}  // namespace lumart::x11
