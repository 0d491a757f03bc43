#include "platform/win32/event_conversion.h"

namespace lumart::win32 {

namespace {

constexpr std::uint32_t kVirtualKeyLeft = 0x25;   // VK_LEFT
constexpr std::uint32_t kVirtualKeyRight = 0x27;  // VK_RIGHT

}  // namespace

std::optional<Arrow> arrowOf(KeyMessage message, std::uint32_t virtualKey) {
    if (message != KeyMessage::keyDown && message != KeyMessage::systemKeyDown) return std::nullopt;
    if (virtualKey == kVirtualKeyLeft) return Arrow::left;
    if (virtualKey == kVirtualKeyRight) return Arrow::right;
    return std::nullopt;
}

bool HeldModifiers::isModifier(std::uint32_t virtualKey) {
    switch (virtualKey) {
        case 0x10:  // VK_SHIFT
        case 0x11:  // VK_CONTROL
        case 0x12:  // VK_MENU
        case 0x5B:  // VK_LWIN
        case 0x5C:  // VK_RWIN
        case 0xA0:  // VK_LSHIFT
        case 0xA1:  // VK_RSHIFT
        case 0xA2:  // VK_LCONTROL
        case 0xA3:  // VK_RCONTROL
        case 0xA4:  // VK_LMENU
        case 0xA5:  // VK_RMENU
            return true;
        default:
            return false;
    }
}

void HeldModifiers::keyEvent(KeyMessage message, std::uint32_t virtualKey) {
    if (!isModifier(virtualKey)) return;
    const bool down = message == KeyMessage::keyDown || message == KeyMessage::systemKeyDown;
    held_.set(virtualKey, down);
}

void HeldModifiers::reset(const std::bitset<256>& held) {
    held_.reset();
    for (std::uint32_t key = 0; key < 256; ++key) {
        if (held.test(key) && isModifier(key)) held_.set(key);
    }
}

Modifiers modifiersOf(const ModifierKeys& keys) {
    return Modifiers{
        .shift = keys.shift, .control = keys.control, .option = keys.alt, .command = keys.windows};
}

void SwallowedKeys::keyDownAnswered(std::uint32_t virtualKey, bool swallowed) {
    if (virtualKey >= swallowed_.size()) return;
    // A repeat that passed after a swallowed press was seen by the application, so its release
    // must be seen too.
    swallowed_.set(virtualKey, swallowed);
}

bool SwallowedKeys::swallowsRelease(std::uint32_t virtualKey) {
    if (virtualKey >= swallowed_.size()) return false;
    const bool swallowed = swallowed_.test(virtualKey);
    swallowed_.reset(virtualKey);
    return swallowed;
}

bool HookAudit::endRound() {
    const bool lost = roundOpen_ && hooked_ == 0 && sunk_ >= 3;
    reset();
    return lost;
}

}  // namespace lumart::win32
