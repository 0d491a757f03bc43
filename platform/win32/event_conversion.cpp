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

}  // namespace lumart::win32
