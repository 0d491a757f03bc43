// The message panel, its one label and the screen it shows on.
//
// The panel is a layered, topmost, click-through, never-activated tool window
// (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW): it
// takes no click and no focus and has no taskbar button. It is drawn whole with
// UpdateLayeredWindow from pixels of ours: the background colour at its alpha and the label's
// text composited over it, so only the background is translucent, as on a Mac.
//
// The core places the panel in screen space (origin bottom-left, y up). Windows' virtual
// desktop has its origin at the primary monitor's top-left corner, y down; both conversions
// flip about the primary monitor's height, so a visible frame handed out and an origin taken
// back meet exactly. Sizes are scaled by the system DPI; everything else is physical pixels.
// The screen is the work area (less the taskbar) of the monitor of the application in front.
// Main thread only.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace lumart::win32 {

class Win32Workspace;

class Win32Screens final : public Screens {
public:
    explicit Win32Screens(Win32Workspace& workspace) : workspace_(workspace) {}

    std::unique_ptr<Panel> createPanel(Rect contentRect, std::uint64_t styleMask, int backing,
                                       bool defer) override;
    std::unique_ptr<Label> createLabel(std::string_view text) override;
    std::optional<Rect> mainScreenVisibleFrame() override;

private:
    Win32Workspace& workspace_;
};

// The system's scale: 1 at 96 DPI.
double systemScale();

}  // namespace lumart::win32
