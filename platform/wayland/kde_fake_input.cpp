#include "platform/wayland/kde_fake_input.h"

#include <algorithm>
#include <cstring>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

namespace lumart::wayland {

namespace {

constexpr std::uint32_t kButtonLeft = 0x110;  // BTN_LEFT
// pointer_motion_absolute came with version 3, keyboard_key with 4.
constexpr std::uint32_t kNeededVersion = 4;

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    static_cast<KdeFakeInput*>(data)->global(registry, name, interface, version);
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

std::unique_ptr<KdeFakeInput> KdeFakeInput::connect(std::string& reason) {
    std::unique_ptr<KdeFakeInput> input(new KdeFakeInput);
    input->display_ = wl_display_connect(nullptr);
    if (!input->display_) {
        reason = "cannot reach the Wayland display";
        return nullptr;
    }
    input->registry_ = wl_display_get_registry(input->display_);
    wl_registry_add_listener(input->registry_, &kRegistryListener, input.get());
    wl_display_roundtrip(input->display_);
    if (!input->fake_) {
        reason = "KWin offers this program no fake input (org_kde_kwin_fake_input version 4): "
                 "its desktop entry must name it with X-KDE-Wayland-Interfaces";
        return nullptr;
    }
    // Shown by KWin where it asks the user (it does not in Plasma 5.27).
    org_kde_kwin_fake_input_authenticate(input->fake_, "Lumart Yön",
                                         "Okuyucunun sayfa düğmelerine tıklamak için");
    // As under sway, the first event of the new device is lost: a move by nothing costs nothing.
    org_kde_kwin_fake_input_pointer_motion(input->fake_, wl_fixed_from_int(0),
                                           wl_fixed_from_int(0));
    if (!input->roundtrip()) {
        reason = "KWin closed the connection when the fake input was asked for";
        return nullptr;
    }
    return input;
}

KdeFakeInput::~KdeFakeInput() {
    if (fake_) org_kde_kwin_fake_input_destroy(fake_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
}

void KdeFakeInput::global(wl_registry* registry, std::uint32_t name, const char* interface,
                          std::uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 ||
        version < kNeededVersion)
        return;
    fake_ = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kNeededVersion));
}

void KdeFakeInput::moveTo(Point point) {
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_, wl_fixed_from_double(point.x),
                                                    wl_fixed_from_double(point.y));
    wl_display_flush(display_);
}

void KdeFakeInput::click(Point point) {
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_, wl_fixed_from_double(point.x),
                                                    wl_fixed_from_double(point.y));
    // KWin 5.27 must have handled the move before the press, and the press before the release:
    // sent together, the button reaches no window (motion and keys arrive all the same).
    roundtrip();
    org_kde_kwin_fake_input_button(fake_, kButtonLeft, WL_POINTER_BUTTON_STATE_PRESSED);
    roundtrip();
    org_kde_kwin_fake_input_button(fake_, kButtonLeft, WL_POINTER_BUTTON_STATE_RELEASED);
    wl_display_flush(display_);
}

void KdeFakeInput::tap(std::uint32_t key) {
    org_kde_kwin_fake_input_keyboard_key(fake_, key, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(fake_, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_flush(display_);
}

void KdeFakeInput::key(std::uint32_t key, bool pressed) {
    org_kde_kwin_fake_input_keyboard_key(
        fake_, key, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_flush(display_);
}

bool KdeFakeInput::roundtrip() { return wl_display_roundtrip(display_) >= 0; }

}  // namespace lumart::wayland
