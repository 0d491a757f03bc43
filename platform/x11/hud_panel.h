// The message panel, its one label and the main screen, in Qt Widgets.
//
// The panel is a frameless tool window that bypasses the window manager: a managed window would
// get a frame that eats clicks, would stay on one desktop and would go under full-screen
// windows. It stays on top, takes no focus, is transparent to input (clicks reach the window
// below) and is shown without activating the agent. Without a compositor its translucent black
// shows as opaque black.
//
// The core places the panel in screen space (origin bottom-left, y up); Qt and X11 use root
// coordinates (origin top-left, y down). Both conversions flip about the height of the primary
// screen, so a visible frame handed out and an origin taken back meet exactly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/platform.h"

namespace lumart::x11 {

class QtScreens final : public Screens {
public:
    // `activeWindowFrame` gives the frame of the window that has the keyboard focus, in root
    // coordinates, or nothing.
    explicit QtScreens(std::function<std::optional<Rect>()> activeWindowFrame);
    std::unique_ptr<Panel> createPanel(Rect contentRect, std::uint64_t styleMask, int backing,
                                       bool defer) override;
    std::unique_ptr<Label> createLabel(std::string_view text) override;
    // The main screen is where the user reads: the monitor that holds most of the active
    // window, else the one under the pointer, else the primary one. Its QScreen::
    // availableGeometry: the monitor less the struts of panels and trays.
    std::optional<Rect> mainScreenVisibleFrame() override;

private:
    std::function<std::optional<Rect>()> activeWindowFrame_;
};

}  // namespace lumart::x11
