// Clicks and keys through KWin's org_kde_kwin_fake_input, on a Wayland connection of its own
// (the wlroots globals of WaylandClient are not there under KWin). KWin serves the interface to
// a client whose executable a desktop entry names with X-KDE-Wayland-Interfaces=
// org_kde_kwin_fake_input; the package's entry does. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

namespace lumart::wayland {

class KdeFakeInput {
public:
    // Nothing, with `reason`, when the display cannot be reached or offers no fake input.
    static std::unique_ptr<KdeFakeInput> connect(std::string& reason);
    ~KdeFakeInput();
    KdeFakeInput(const KdeFakeInput&) = delete;
    KdeFakeInput& operator=(const KdeFakeInput&) = delete;

    // The left button at `point`, in KWin's global coordinates (logical pixels); the pointer
    // stays there. Waits for KWin twice on the way (kde_fake_input.cpp).
    void click(Point point);
    void moveTo(Point point);
    // A key (evdev code) pressed and released.
    void tap(std::uint32_t key);
    // A key pressed or released alone (a modifier held around a tap).
    void key(std::uint32_t key, bool pressed);
    // Waits until KWin has handled everything sent; false when the connection is gone.
    bool roundtrip();

    // Registry callback, public for the C listener only.
    void global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);

private:
    KdeFakeInput() = default;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    org_kde_kwin_fake_input* fake_ = nullptr;
};

}  // namespace lumart::wayland
