// The window list over EnumWindows, front to back, as the core's window records: the windows
// on screen, without the shell's desktop windows (its shell window, Progman and WorkerW).
//
// On screen means visible, not minimised and not cloaked (DWMWA_CLOAKED: a window on another
// virtual desktop, or a suspended store app). Tool windows (floating palettes, our status menu's
// host, our message panel), topmost windows that never take the focus (on-screen displays) and
// the taskbars are layer 3, like a floating panel on a Mac: never a target of their own, but
// listed, so that a click on one is seen to land on it and not on the window beneath. A window
// that is merely always on top (a reader the user pinned so) is an ordinary window, layer 0, as
// is every other window. A layered window transparent to the mouse (WS_EX_LAYERED |
// WS_EX_TRANSPARENT, as our message panel is) lets clicks through.
//
// The frame is DWMWA_EXTENDED_FRAME_BOUNDS (the visible frame without the invisible resize
// borders of Windows 10), else GetWindowRect where DWM answers no (Wine answers E_NOTIMPL). All
// in physical pixels: the process is per-monitor DPI aware. Each ordinary window's scale is
// GetDpiForWindow / 96, so that the core keeps taught offsets in the units its program draws in
// and finds the button again on a monitor of another scale; a program that is not DPI aware
// answers 96 and is stretched by Windows as a picture, its offsets with it.
//
// A window of an elevated process, while the agent is not elevated, refuses the agent's input
// (UIPI drops SendInput into it without a word, and the low-level hooks miss what is typed into
// it): OpenProcessToken and TokenElevation, once per process, kept with a handle to the process
// held open so that the id stays that process's; a process the agent may not look into counts as
// one above it. A store app's frame is listed with the app's own process as its owner
// (hosted_apps.h).
//
// The owner's name is left out: naming a process costs a round trip to the kernel per window, the
// key path reads the list while a key waits, and the running application gives the name of every
// window it keeps. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/hosted_apps.h"
#include "platform/win32/window_mirror.h"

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
    Win32WindowServices();
    ~Win32WindowServices() override;
    Win32WindowServices(const Win32WindowServices&) = delete;
    Win32WindowServices& operator=(const Win32WindowServices&) = delete;

    // From the kept copy while it stands (window_mirror.h), else listed now.
    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;
    // Each monitor's whole rectangle (EnumDisplayMonitors, rcMonitor), in physical pixels of
    // the virtual screen like the frames; nothing when Windows lists none. Kept likewise.
    std::optional<std::vector<Rect>> monitorAreas() override;
    // The list and the monitors as Windows gives them now, without the copy.
    std::optional<std::vector<WindowInfo>> listWindows(std::vector<HWND>& enumerated);
    static std::optional<std::vector<Rect>> listMonitors();
    WindowMirror& mirror() { return mirror_; }

    // `className` tells the taskbars.
    static WindowStacking stackingOf(LONG_PTR extendedStyle, std::wstring_view className = {});

    // The frame the list gives for one window, or nothing.
    static std::optional<Rect> frameOf(HWND window);

    // Whether the windows of process `pid` refuse the agent's input (see above).
    bool refusesInput(DWORD pid);
    // Whether the foreground window does: keys typed into it do not reach the keyboard hook.
    bool foregroundRefusesInput();

private:
    // What never changes for a window while it lives (its class), and its scale with the frame
    // it was asked at: asked once, not for every key. Forgotten when the window is destroyed
    // (EVENT_OBJECT_DESTROY), since a handle may then be given to a new window.
    struct Known {
        std::wstring className;
        std::optional<double> scale;
        Rect frame;
    };
    Known& knownWindow(HWND window, WindowFacts& facts);
    void windowChanged(DWORD event, HWND window, LONG object, LONG child);
    std::unordered_map<HWND, Known> known_;
    // Top-level windows last seen hidden or minimised, until an event says otherwise; kept only
    // while the copy's event hooks are in.
    std::unordered_set<HWND> hidden_;
    bool hiddenKept_ = false;

    struct Rights {
        HANDLE process = nullptr;  // held open: the id stays this process's
        bool refuses = false;
    };
    bool ownElevated_ = false;
    std::map<DWORD, Rights> rights_;
    // Last: its events reach the tables above.
    WindowMirror mirror_;
};

}  // namespace lumart::win32
