// The low-level keyboard hook's messages onto the core's values, once, at the boundary, and the
// hook's bookkeeping of swallowed keys. Pure functions over numbers: no hook is needed, so they
// are tested without a desktop.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace lumart::win32 {

// The four keyboard messages a low-level hook sees.
enum class KeyMessage { keyDown, keyUp, systemKeyDown, systemKeyUp };

// Which modifiers are down, as GetAsyncKeyState reads them (the hook's LLKHF_ALTDOWN is never
// set under Wine, and the hook's own flags know nothing of Shift or Control).
struct ModifierKeys {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool windows = false;  // either Windows key
};

// The arrow of a key-down the core is asked about: VK_LEFT or VK_RIGHT going down, plainly or
// as a system key (Alt held, or F10 before it); nothing for any other key or message, which the
// hook passes without a word. Up and Down are arrows too, but none the core turns.
std::optional<Arrow> arrowOf(KeyMessage message, std::uint32_t virtualKey);

// Alt is the core's option, the Windows key its command.
Modifiers modifiersOf(const ModifierKeys& keys);

// Remembers which keys' presses were swallowed, so that their releases are swallowed too and
// the application sees neither half; every other release passes.
class SwallowedKeys {
public:
    // After the core answered a key-down (plain or system).
    void keyDownAnswered(std::uint32_t virtualKey, bool swallowed);
    // A release: true when it is swallowed.
    bool swallowsRelease(std::uint32_t virtualKey);

private:
    std::bitset<256> swallowed_;
};

}  // namespace lumart::win32
