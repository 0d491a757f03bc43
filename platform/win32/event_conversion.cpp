/*
 * Translates Windows virtual keys and modifier state into the Quartz-style codes and flags the
 * rest of the program uses, and remembers which key presses were swallowed. The conversions keep
 * no state. SwallowedKeys holds one bit per virtual key, set from the answer to a key-down and
 * used up by the release, so an application sees a press and its release together or not at all.
 */
#include "platform/win32/event_conversion.h"

namespace lumart::win32 {

namespace {

constexpr std::uint32_t kVirtualKeyLeft = 0x25;   // VK_LEFT
constexpr std::uint32_t kVirtualKeyRight = 0x27;  // VK_RIGHT
constexpr std::uint32_t kVirtualKeyDown = 0x28;   // VK_DOWN

bool isArrow(std::uint32_t virtualKey) {
    // The range 0x25 to 0x28 also takes in VK_UP, 0x26.
    return virtualKey >= kVirtualKeyLeft && virtualKey <= kVirtualKeyDown;
}

}  // namespace

EventFlags quartzFlags(const ModifierState& modifiers, std::uint32_t virtualKey) {
    EventFlags flags = 0;
    if (modifiers.capsLock) flags |= kFlagAlphaShift;
    if (modifiers.shift) flags |= kFlagShift;
    if (modifiers.control) flags |= kFlagControl;
    if (modifiers.alt) flags |= kFlagAlternate;
    if (modifiers.windows) flags |= kFlagCommand;
    if (isArrow(virtualKey)) flags |= kFlagNumericPad;
    return flags;
}

KeyCode quartzKeyCode(std::uint32_t virtualKey) {
    if (virtualKey == kVirtualKeyLeft) return kKeyLeftArrow;
    if (virtualKey == kVirtualKeyRight) return kKeyRightArrow;
    // Up and down land here too: VK_UP becomes kOtherKeyBase + 0x26.
    return kOtherKeyBase + static_cast<KeyCode>(virtualKey);
}

void SwallowedKeys::keyDownAnswered(std::uint32_t virtualKey, bool swallowed) {
    if (virtualKey >= swallowed_.size()) return;
    // A repeat that passed after a swallowed press was seen by the application, so its release
    // must be seen too.
    swallowed_.set(virtualKey, swallowed);
}

bool SwallowedKeys::swallowsUnasked(KeyMessage message, std::uint32_t virtualKey) {
    if (virtualKey >= swallowed_.size()) return false;
    switch (message) {
        case KeyMessage::keyDown:
            return false;
        case KeyMessage::systemKeyDown:
            // A system key-down passes through, so a mark left from an earlier press must go or
            // this press would lose its release.
            swallowed_.reset(virtualKey);
            return false;
        case KeyMessage::keyUp:
        case KeyMessage::systemKeyUp: {
            const bool swallowed = swallowed_.test(virtualKey);
            // The mark serves one release; a second one without a new press passes.
            swallowed_.reset(virtualKey);
            return swallowed;
        }
    }
    return false;
}

}  // namespace lumart::win32
