// The message panel: a layered, topmost, click-through, never-activated popup window
// (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW): it
// takes no click and no focus and has no taskbar button, and as a topmost tool window it shows
// on every virtual desktop's view and beside full-screen windows. It is drawn whole with
// UpdateLayeredWindow from pixels of ours: the dark background at its alpha and the white text
// composited over it, so only the background is translucent.
//
// Its look is stated once, in message_panel.cpp. Its size is kMessagePanelWidth x
// kMessagePanelHeight scaled by the system DPI; places are physical pixels of the virtual
// screen, as the core's display space is here. The area it is placed in is the work area (less
// the taskbar) of the monitor of the application in front. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

#include "platform/platform.h"

namespace lumart::win32 {

class Win32Workspace;

class Win32MessagePanel final : public MessagePanel {
public:
    explicit Win32MessagePanel(Win32Workspace& workspace);
    ~Win32MessagePanel() override;
    Win32MessagePanel(const Win32MessagePanel&) = delete;
    Win32MessagePanel& operator=(const Win32MessagePanel&) = delete;

    std::optional<Rect> placementArea() override;
    void show(std::string_view text, std::optional<Rect> frame) override;
    void hide() override;

private:
    void redraw();

    Win32Workspace& workspace_;
    HWND window_ = nullptr;
    double scale_;
    int width_ = 1;
    int height_ = 1;
    int x_ = 0;
    int y_ = 0;
    bool shown_ = false;
    std::string text_;
};

}  // namespace lumart::win32
