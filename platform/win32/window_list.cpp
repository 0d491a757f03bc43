#include "platform/win32/window_list.h"

#include <string_view>

#include <dwmapi.h>

namespace lumart::win32 {

namespace {

constexpr std::int64_t kNormalLayer = 0;
constexpr std::int64_t kTopmostLayer = 3;

BOOL CALLBACK collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

bool isCloaked(HWND window) {
    DWORD cloaked = 0;
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked))) &&
           cloaked != 0;
}

bool isDesktopElement(HWND window) {
    if (window == GetShellWindow() || window == GetDesktopWindow()) return true;
    wchar_t className[32] = {};
    if (!GetClassNameW(window, className, 32)) return false;
    const std::wstring_view name(className);
    return name == L"Progman" || name == L"WorkerW";
}

}  // namespace

std::optional<Rect> Win32WindowServices::frameOf(HWND window) {
    RECT rect{};
    if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof(rect))) &&
        !GetWindowRect(window, &rect)) {
        return std::nullopt;
    }
    return Rect{static_cast<double>(rect.left), static_cast<double>(rect.top),
                static_cast<double>(rect.right - rect.left),
                static_cast<double>(rect.bottom - rect.top)};
}

std::optional<std::vector<WindowInfo>> Win32WindowServices::copyWindowInfo(
    WindowListOptions options, WindowID) {
    std::vector<HWND> windows;
    windows.reserve(64);
    if (!EnumWindows(&collect, reinterpret_cast<LPARAM>(&windows))) return std::nullopt;

    std::vector<WindowInfo> list;
    list.reserve(windows.size());
    for (HWND window : windows) {
        if (options & kWindowListOnScreenOnly) {
            if (!IsWindowVisible(window) || IsIconic(window) || isCloaked(window)) continue;
        }
        const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
        if (extended & WS_EX_TOOLWINDOW) continue;
        if ((options & kWindowListExcludeDesktopElements) && isDesktopElement(window)) continue;

        WindowInfo info;
        DWORD pid = 0;
        if (GetWindowThreadProcessId(window, &pid) && pid != 0) {
            info.ownerPID = static_cast<std::int32_t>(pid);
        }
        info.layer = (extended & WS_EX_TOPMOST) ? kTopmostLayer : kNormalLayer;
        info.bounds = frameOf(window);
        list.push_back(std::move(info));
    }
    return list;
}

}  // namespace lumart::win32
