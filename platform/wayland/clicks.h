// The agent's hands: one virtual pointer and one virtual keyboard, made at start and kept for the
// whole run. A pointer made just before its click loses that first click on sway, and a keyboard
// made for one key may lose it to its own keymap's arrival, so both stay resident; the pointer is
// moved once, in place, as soon as it exists. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_v1;

namespace lumart::wayland {

class WaylandClient;

// The rectangle the outputs span together: absolute pointer motion is a fraction of it.
Rect layoutBox(const std::vector<Rect>& outputs);

class VirtualPointer {
public:
    explicit VirtualPointer(WaylandClient& client);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // The pointer goes to `point` (display space) over a layout spanning `box`.
    void moveTo(Point point, const Rect& box);
    // Goes there and clicks the left button: press and release, in one flush.
    void click(Point point, const Rect& box);

private:
    void motion(Point point, const Rect& box);
    WaylandClient& client_;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

class VirtualKeyboard {
public:
    // Uploads a keymap of the default layout (XKB_DEFAULT_* as the compositor reads them; the
    // arrows' codes are the same in every layout).
    explicit VirtualKeyboard(WaylandClient& client);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;
    bool ready() const { return keyboard_ != nullptr; }

    // Presses and releases the key (a Linux input code: KEY_LEFT 105, KEY_RIGHT 106), with the
    // modifier keys in `held` pressed around it.
    void tap(std::uint32_t key, const std::vector<std::uint32_t>& held = {});
    // One half of a tap: the key goes down or up alone (a held key repeats as the compositor
    // repeats it).
    void press(std::uint32_t key, bool down);

private:
    static std::uint32_t modifierMask(std::uint32_t key);
    WaylandClient& client_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
};

inline constexpr std::uint32_t kKeyLeft = 105;
inline constexpr std::uint32_t kKeyRight = 106;

}  // namespace lumart::wayland
