// The window list over EnumWindows, front to back, as the core's window records: the windows
// on screen, without the shell's desktop windows (its shell window, Progman and WorkerW).
//
// On screen means visible, not minimised and not cloaked (DWMWA_CLOAKED: a window on another
// virtual desktop, or a suspended store app). Topmost and tool windows (floating palettes, our
// status menu's host, our message panel) are layer 3, like a floating panel on a Mac: never a
// target of their own, but listed, so that a click on one is seen to land on it and not on the
// window beneath. A layered window transparent to the mouse (WS_EX_LAYERED | WS_EX_TRANSPARENT,
// as our message panel is) lets clicks through. Every other window is layer 0.
// The frame is DWMWA_EXTENDED_FRAME_BOUNDS (the visible frame without the invisible resize
// borders of Windows 10), else GetWindowRect where DWM answers no (Wine answers E_NOTIMPL).
// All in physical pixels: the process is per-monitor DPI aware. The owner's name is left out:
// naming a process costs a round trip to the kernel per window, the key path reads the list
// while a key waits, and the running application gives the name of every window it keeps.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <windows.h>

#include "platform/platform.h"

namespace lumart::win32 {

inline constexpr std::int64_t kNormalLayer = 0;
inline constexpr std::int64_t kFloatingLayer = 3;

// Where a window stands among the others, read from its extended style alone.
struct WindowStacking {
    std::int64_t layer = kNormalLayer;
    bool letsClicksThrough = false;
};

class Win32WindowServices final : public WindowServices {
public:
    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;
    // Each monitor's whole rectangle (EnumDisplayMonitors, rcMonitor), in physical pixels of
    // the virtual screen like the frames; nothing when Windows lists none.
    std::optional<std::vector<Rect>> monitorAreas() override;

    static WindowStacking stackingOf(LONG_PTR extendedStyle);

    // The frame the list gives for one window, or nothing.
    static std::optional<Rect> frameOf(HWND window);
};

}  // namespace lumart::win32
