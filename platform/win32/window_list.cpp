#include "platform/win32/window_list.h"

#include <string_view>

#include <dwmapi.h>

namespace lumart::win32 {

namespace {

BOOL CALLBACK collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Whether DWM answers for this process. Where it does not (Wine answers E_NOTIMPL), it never
// will, so the frames come from GetWindowRect and cloaking is not asked about again.
bool gDwmAnswers = true;

bool isCloaked(HWND window) {
    if (!gDwmAnswers) return false;
    DWORD cloaked = 0;
    const HRESULT result = DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked));
    if (result == E_NOTIMPL) gDwmAnswers = false;
    return SUCCEEDED(result) && cloaked != 0;
}

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        reinterpret_cast<std::vector<Rect>*>(list)->push_back(
            Rect{static_cast<double>(r.left), static_cast<double>(r.top),
                 static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)});
    }
    return TRUE;
}

bool isDesktopClass(HWND window) {
    wchar_t className[32] = {};
    if (!GetClassNameW(window, className, 32)) return false;
    const std::wstring_view name(className);
    return name == L"Progman" || name == L"WorkerW";
}

}  // namespace

std::optional<std::vector<Rect>> Win32WindowServices::monitorAreas() {
    std::vector<Rect> areas;
    if (!EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&areas)) ||
        areas.empty()) {
        return std::nullopt;
    }
    return areas;
}

WindowStacking Win32WindowServices::stackingOf(LONG_PTR extendedStyle) {
    WindowStacking stacking;
    if (extendedStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW)) stacking.layer = kFloatingLayer;
    // WS_EX_TRANSPARENT alone only changes the painting order; hit testing passes a window by
    // only when it is layered as well.
    constexpr LONG_PTR kClickThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;
    stacking.letsClicksThrough = (extendedStyle & kClickThrough) == kClickThrough;
    return stacking;
}

std::optional<Rect> Win32WindowServices::frameOf(HWND window) {
    RECT rect{};
    bool framed = false;
    if (gDwmAnswers) {
        const HRESULT result =
            DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof(rect));
        if (result == E_NOTIMPL) gDwmAnswers = false;
        framed = SUCCEEDED(result);
    }
    if (!framed && !GetWindowRect(window, &rect)) return std::nullopt;
    return Rect{static_cast<double>(rect.left), static_cast<double>(rect.top),
                static_cast<double>(rect.right - rect.left),
                static_cast<double>(rect.bottom - rect.top)};
}

std::optional<std::vector<WindowInfo>> Win32WindowServices::windowsFrontToBack() {
    // Every call below is a round trip to the window server under Wine (and some are on
    // Windows): the cheapest tests come first, and most windows (hidden ones) cost one.
    std::vector<HWND> windows;
    windows.reserve(64);
    if (!EnumWindows(&collect, reinterpret_cast<LPARAM>(&windows))) return std::nullopt;
    HWND shell = GetShellWindow();
    DWORD shellPID = 0;
    if (shell) GetWindowThreadProcessId(shell, &shellPID);

    std::vector<WindowInfo> list;
    list.reserve(16);
    for (HWND window : windows) {
        // A top-level window's parent is the desktop, so its own WS_VISIBLE is IsWindowVisible
        // and its WS_MINIMIZE is IsIconic, for one call instead of two (the first a slow one).
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE)) continue;
        const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
        if (isCloaked(window)) continue;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (window == shell || (pid != 0 && pid == shellPID && isDesktopClass(window))) continue;

        WindowInfo info;
        if (pid != 0) info.ownerPID = static_cast<std::int32_t>(pid);
        const WindowStacking stacking = stackingOf(extended);
        info.layer = stacking.layer;
        info.letsClicksThrough = stacking.letsClicksThrough;
        info.bounds = frameOf(window);
        list.push_back(std::move(info));
    }
    return list;
}

}  // namespace lumart::win32
