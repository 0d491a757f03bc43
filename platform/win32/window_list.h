// The window list over EnumWindows, front to back, as the core's window records.
//
// On screen means visible, not minimised and not cloaked (DWMWA_CLOAKED: a window on another
// virtual desktop, or a suspended store app). Tool windows (our message panel, floating
// palettes) and, with the desktop elements excluded, the shell's desktop windows are left out.
// Topmost windows are layer 3, like a floating panel on a Mac; every other window is layer 0.
// The frame is DWMWA_EXTENDED_FRAME_BOUNDS (the visible frame without the invisible resize
// borders of Windows 10), else GetWindowRect where DWM answers no (Wine answers E_NOTIMPL).
// All in physical pixels: the process is per-monitor DPI aware. The owner's name is left out:
// naming a process costs a round trip to the kernel per window, the key path reads the list
// while a key waits, and the running application gives the name of every window it keeps.
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include <windows.h>

#include "platform/platform.h"

namespace lumart::win32 {

class Win32WindowServices final : public WindowServices {
public:
    std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOptions options,
                                                          WindowID relativeToWindow) override;

    // The frame the list gives for one window, or nothing.
    static std::optional<Rect> frameOf(HWND window);
};

}  // namespace lumart::win32
