// The last focus a backend's accessibility listener heard of: which process and whether its
// focused element is a text input. Written by the listening thread, read by the key path with
// no call and no lock: one word, so neither ever waits for the other. OS-free; the X11 and
// Wayland agents (AT-SPI) and the macOS one (an AXObserver) keep one each.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace lumart {

class TextFocusCache {
public:
    // `pid` 0 or less: the focus is somewhere the listener cannot name (nothing is known).
    void store(ProcessID pid, bool textInput) {
        if (pid <= 0) {
            forget();
            return;
        }
        word_.store((static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 2) | 2u |
                        (textInput ? 1u : 0u),
                    std::memory_order_release);
    }
    void forget() { word_.store(0, std::memory_order_release); }
    // Yes or no for the process the focus was last seen in; unknown for any other.
    TextInputFocus answerFor(ProcessID pid) const {
        const std::uint64_t word = word_.load(std::memory_order_acquire);
        if ((word & 2u) == 0 || pid <= 0) return TextInputFocus::unknown;
        if (static_cast<std::uint32_t>(word >> 2) != static_cast<std::uint32_t>(pid)) {
            return TextInputFocus::unknown;
        }
        return (word & 1u) ? TextInputFocus::yes : TextInputFocus::no;
    }

private:
    std::atomic<std::uint64_t> word_{0};  // pid << 2 | known << 1 | textInput
};

}  // namespace lumart
