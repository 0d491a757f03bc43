#include "platform/wayland/clicks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/wayland/wayland_client.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace lumart::wayland {

namespace {

constexpr std::uint32_t kButtonLeft = 0x110;  // BTN_LEFT
// Absolute motion is sent in hundredths of a point, so a point between pixels keeps its place.
constexpr double kSubdivision = 100;

std::uint32_t now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

Rect layoutBox(const std::vector<Rect>& outputs) {
    if (outputs.empty()) return {};
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const auto& r : outputs) {
        minX = std::min(minX, rectMinX(r));
        minY = std::min(minY, rectMinY(r));
        maxX = std::max(maxX, rectMaxX(r));
        maxY = std::max(maxY, rectMaxY(r));
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

VirtualPointer::VirtualPointer(WaylandClient& client) : client_(client) {
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(client.pointerManager(),
                                                                      client.seat());
    // sway drops the first event of a new pointer device; a move by nothing costs nothing.
    zwlr_virtual_pointer_v1_motion(pointer_, now(), 0, 0);
    zwlr_virtual_pointer_v1_frame(pointer_);
    client_.roundtrip();
}

VirtualPointer::~VirtualPointer() {
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    client_.flush();
}

void VirtualPointer::motion(Point point, const Rect& box) {
    const double width = std::max(1.0, box.width), height = std::max(1.0, box.height);
    const double x = std::clamp(point.x - box.x, 0.0, width - 1);
    const double y = std::clamp(point.y - box.y, 0.0, height - 1);
    zwlr_virtual_pointer_v1_motion_absolute(
        pointer_, now(), static_cast<std::uint32_t>(std::lround(x * kSubdivision)),
        static_cast<std::uint32_t>(std::lround(y * kSubdivision)),
        static_cast<std::uint32_t>(std::lround(width * kSubdivision)),
        static_cast<std::uint32_t>(std::lround(height * kSubdivision)));
    zwlr_virtual_pointer_v1_frame(pointer_);
}

void VirtualPointer::moveTo(Point point, const Rect& box) {
    motion(point, box);
    client_.flush();
}

void VirtualPointer::click(Point point, const Rect& box) {
    motion(point, box);
    const std::uint32_t time = now();
    zwlr_virtual_pointer_v1_button(pointer_, time, kButtonLeft, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    zwlr_virtual_pointer_v1_button(pointer_, time, kButtonLeft, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    client_.flush();
}

VirtualKeyboard::VirtualKeyboard(WaylandClient& client) : client_(client) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return;
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (text) {
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("lumart-yon-keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
            keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
                client.keyboardManager(), client.seat());
            zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           static_cast<std::uint32_t>(size));
            client_.roundtrip();
        }
        if (fd >= 0) ::close(fd);
        std::free(text);
    }
    if (keymap) xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    client_.flush();
}

// wlroots does not work out a virtual keyboard's modifiers from its keys: they are told with
// the keys that hold them, in the core modifiers' places of every XKB keymap.
std::uint32_t VirtualKeyboard::modifierMask(std::uint32_t key) {
    switch (key) {
        case 42:
        case 54:
            return 1u << 0;  // Shift
        case 29:
        case 97:
            return 1u << 2;  // Control
        case 56:
        case 100:
            return 1u << 3;  // Mod1, Alt
        case 125:
        case 126:
            return 1u << 6;  // Mod4, Super
        default:
            return 0;
    }
}

void VirtualKeyboard::tap(std::uint32_t key, const std::vector<std::uint32_t>& held) {
    if (!keyboard_) return;
    const std::uint32_t time = now();
    std::uint32_t mask = 0;
    for (auto modifier : held) {
        zwp_virtual_keyboard_v1_key(keyboard_, time, modifier, WL_KEYBOARD_KEY_STATE_PRESSED);
        mask |= modifierMask(modifier);
    }
    if (mask) zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(keyboard_, time, key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard_, time, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        zwp_virtual_keyboard_v1_key(keyboard_, time, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (mask) zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    client_.flush();
}

void VirtualKeyboard::press(std::uint32_t key, bool down) {
    if (!keyboard_) return;
    zwp_virtual_keyboard_v1_key(keyboard_, now(), key,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                     : WL_KEYBOARD_KEY_STATE_RELEASED);
    client_.flush();
}

}  // namespace lumart::wayland
