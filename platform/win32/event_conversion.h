// Low-level hook input onto the core's Quartz-numbered event view, once, at the boundary, and
// the tap's bookkeeping of swallowed keys. Pure functions over numbers: no hook is needed, so
// they are tested without a desktop.
#pragma once

#include <bitset>
#include <cstdint>

#include "platform/platform.h"

namespace lumart::win32 {

// Which modifiers are down, as GetAsyncKeyState reads them (the hook's LLKHF_ALTDOWN is never
// set under Wine, and the hook's own flags know nothing of Shift or Control).
struct ModifierState {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool windows = false;   // either Windows key: the Command of the Quartz layout
    bool capsLock = false;  // toggled on
};

// Shift 0x20000, Control 0x40000, Alt as Option 0x80000, Windows as Command 0x100000, Caps Lock
// 0x10000; an arrow key carries the numeric-pad bit 0x200000, as it does on a Mac.
EventFlags quartzFlags(const ModifierState& modifiers, std::uint32_t virtualKey);

// 123 for VK_LEFT, 124 for VK_RIGHT; any other key lands above the macOS range, on a code that
// is neither.
KeyCode quartzKeyCode(std::uint32_t virtualKey);
inline constexpr KeyCode kOtherKeyBase = 0x10000;

// The four keyboard messages a low-level hook sees.
enum class KeyMessage { keyDown, keyUp, systemKeyDown, systemKeyUp };

// Remembers which keys' presses were swallowed, so that their releases are swallowed too and
// the application sees neither half; every other release passes. Only a plain key-down is put
// to the core: a system key-down (Alt held, or F10) always passes.
class SwallowedKeys {
public:
    // Whether the core is asked about this message.
    static bool asksCore(KeyMessage message) { return message == KeyMessage::keyDown; }
    // After the core answered a key-down.
    void keyDownAnswered(std::uint32_t virtualKey, bool swallowed);
    // A message the core is not asked about: true when it is swallowed.
    bool swallowsUnasked(KeyMessage message, std::uint32_t virtualKey);

private:
    std::bitset<256> swallowed_;
};

}  // namespace lumart::win32
