// The message panel in Qt Widgets: one window with one label.
//
// The panel is a frameless tool window that bypasses the window manager: a managed window would
// get a frame that eats clicks, would stay on one desktop and would go under full-screen
// windows. It stays on top, takes no focus, is transparent to input (its input shape is empty,
// so clicks reach the window below) and is shown without activating the agent. Without a
// compositor its translucent black shows as opaque black, and it has no shadow.
//
// Display space here is the root window's: origin at its top-left corner, y down, in the pixels
// Qt gives its windows. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace lumart::x11 {

class QtMessagePanel final : public MessagePanel {
public:
    // `activeWindowFrame` gives the frame of the window that has the keyboard focus, in root
    // coordinates, or nothing. Needs the QApplication.
    explicit QtMessagePanel(std::function<std::optional<Rect>()> activeWindowFrame);
    ~QtMessagePanel() override;
    QtMessagePanel(const QtMessagePanel&) = delete;
    QtMessagePanel& operator=(const QtMessagePanel&) = delete;

    // The work area of the monitor the user reads: the one that holds most of the active
    // window, else the one under the pointer, else the primary one. Its QScreen::
    // availableGeometry: the monitor less the struts of panels and trays.
    std::optional<Rect> placementArea() override;
    void show(std::string_view text, std::optional<Rect> frame) override;
    void hide() override;

private:
    struct Window;
    std::function<std::optional<Rect>()> activeWindowFrame_;
    std::unique_ptr<Window> window_;
};

// Tells `changed` the monitors' rectangles in root-window pixels (Qt's screens: the RandR
// monitors, else the root window) now and whenever a screen comes, goes or changes its
// geometry, on the main thread; an empty list when Qt knows of no screen. Needs the
// QApplication, and lasts as long as it does.
void watchMonitorAreas(std::function<void(std::vector<Rect>)> changed);

}  // namespace lumart::x11
