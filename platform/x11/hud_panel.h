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

#include <memory>

#include "platform/platform.h"

namespace lumart::x11 {

class QtScreens final : public Screens {
public:
    std::unique_ptr<Panel> createPanel(Rect contentRect, std::uint64_t styleMask, int backing,
                                       bool defer) override;
    std::unique_ptr<Label> createLabel(std::string_view text) override;
    // QScreen::availableGeometry: the primary screen less the struts of panels and trays.
    std::optional<Rect> mainScreenVisibleFrame() override;
};

}  // namespace lumart::x11
