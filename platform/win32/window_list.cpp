#include "platform/win32/window_list.h"

#include <string_view>

#include <dwmapi.h>

#include "platform/win32/hosted_apps.h"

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

constexpr std::size_t kRightsBeforePruning = 64;
constexpr std::size_t kKnownWindowsBeforeClearing = 512;

// Whether the process's token is elevated; nothing when it cannot be asked.
std::optional<bool> isElevated(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL asked =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    if (!asked) return std::nullopt;
    return elevation.TokenIsElevated != 0;
}

}  // namespace

Win32WindowServices::Win32WindowServices()
    : ownElevated_(isElevated(GetCurrentProcess()).value_or(false)),
      mirror_([this](std::vector<HWND>& enumerated) { return listWindows(enumerated); },
              &Win32WindowServices::listMonitors,
              [this](DWORD event, HWND window, LONG object, LONG child) {
                  windowChanged(event, window, object, child);
              }) {
    hiddenKept_ = mirror_.hooked();
}

void Win32WindowServices::windowChanged(DWORD event, HWND window, LONG object, LONG child) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF) return;
    switch (event) {
        case EVENT_OBJECT_DESTROY:
            known_.erase(window);
            [[fallthrough]];
        case EVENT_OBJECT_SHOW:
        case EVENT_OBJECT_HIDE:
        case EVENT_SYSTEM_MINIMIZESTART:
        case EVENT_SYSTEM_MINIMIZEEND:
            // Shown, hidden, minimised or restored: looked at afresh on the next list.
            hidden_.erase(window);
            break;
        default:
            break;
    }
}

Win32WindowServices::Known& Win32WindowServices::knownWindow(HWND window, WindowFacts& facts) {
    if (auto found = known_.find(window); found != known_.end()) return found->second;
    // Without the destroy hook (or should it miss some), the table is dropped now and then.
    if (known_.size() >= kKnownWindowsBeforeClearing) known_.clear();
    Known known;
    known.className = facts.classOf(window);
    return known_[window] = std::move(known);
}

Win32WindowServices::~Win32WindowServices() {
    for (auto& [pid, rights] : rights_) {
        if (rights.process) CloseHandle(rights.process);
    }
}

bool Win32WindowServices::refusesInput(DWORD pid) {
    // An elevated agent reaches every window of the session.
    if (ownElevated_ || pid == 0) return false;
    if (auto found = rights_.find(pid); found != rights_.end()) return found->second.refuses;
    if (rights_.size() >= kRightsBeforePruning) {
        for (auto it = rights_.begin(); it != rights_.end();) {
            if (it->second.process && WaitForSingleObject(it->second.process, 0) == WAIT_OBJECT_0) {
                CloseHandle(it->second.process);
                it = rights_.erase(it);
            } else {
                ++it;
            }
        }
    }
    Rights rights;
    rights.process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!rights.process) {
        // Not even its name may be read: a process above the agent. One that has just ended is
        // not kept.
        if (GetLastError() != ERROR_ACCESS_DENIED) return false;
        rights.refuses = true;
    } else {
        rights.refuses = isElevated(rights.process).value_or(true);
    }
    rights_[pid] = rights;
    return rights.refuses;
}

bool Win32WindowServices::foregroundRefusesInput() {
    HWND foreground = GetForegroundWindow();
    if (!foreground) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(foreground, &pid);
    return refusesInput(pid);
}

std::optional<std::vector<Rect>> Win32WindowServices::monitorAreas() {
    if (const auto* kept = mirror_.monitors()) return *kept;
    auto areas = listMonitors();
    mirror_.monitorsListed(areas);
    return areas;
}

std::optional<std::vector<Rect>> Win32WindowServices::listMonitors() {
    std::vector<Rect> areas;
    if (!EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&areas)) ||
        areas.empty()) {
        return std::nullopt;
    }
    return areas;
}

WindowStacking Win32WindowServices::stackingOf(LONG_PTR extendedStyle,
                                               std::wstring_view className) {
    WindowStacking stacking;
    const bool taskbar = className == L"Shell_TrayWnd" || className == L"Shell_SecondaryTrayWnd";
    const bool neverFocused = (extendedStyle & WS_EX_TOPMOST) && (extendedStyle & WS_EX_NOACTIVATE);
    if ((extendedStyle & WS_EX_TOOLWINDOW) || neverFocused || taskbar) {
        stacking.layer = kFloatingLayer;
    }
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

namespace {

// Whether the copy holds the window in front where it is now. The hook is called ahead of the
// messages that carry the window events still on their way to this thread, so a move or resize
// of the reader an instant before the key may not be in the copy yet: its frame is asked again,
// one call, and a copy without it is not used for this key.
bool frontFrameHolds(const std::vector<WindowInfo>& kept) {
    HWND front = GetForegroundWindow();
    if (!front) return true;
    const auto frame = Win32WindowServices::frameOf(front);
    if (!frame) return true;
    for (const WindowInfo& window : kept) {
        if (window.bounds && *window.bounds == *frame) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<WindowInfo>> Win32WindowServices::windowsFrontToBack() {
    if (const auto* kept = mirror_.windows(); kept && frontFrameHolds(*kept)) return *kept;
    std::vector<HWND> enumerated;
    auto windows = listWindows(enumerated);
    mirror_.listed(windows, enumerated);
    return windows;
}

std::optional<std::vector<WindowInfo>> Win32WindowServices::listWindows(
    std::vector<HWND>& windows) {
    // Every call below is a round trip to the window server under Wine (and some are on
    // Windows): the cheapest tests come first, and most windows (hidden ones) cost one.
    windows.clear();
    windows.reserve(64);
    if (!EnumWindows(&collect, reinterpret_cast<LPARAM>(&windows))) return std::nullopt;
    HWND shell = GetShellWindow();
    DWORD shellPID = 0;
    if (shell) GetWindowThreadProcessId(shell, &shellPID);

    std::vector<WindowInfo> list;
    list.reserve(16);
    if (hidden_.size() >= kKnownWindowsBeforeClearing) hidden_.clear();
    for (HWND window : windows) {
        // Most top-level windows are hidden, and stay so: one found hidden or minimised is not
        // asked again until Windows says it was shown, hidden, minimised, restored or destroyed.
        if (hidden_.count(window)) continue;
        // A top-level window's parent is the desktop, so its own WS_VISIBLE is IsWindowVisible
        // and its WS_MINIMIZE is IsIconic, for one call instead of two (the first a slow one).
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE)) {
            if (hiddenKept_ && style != 0) hidden_.insert(window);
            continue;
        }
        const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
        if (isCloaked(window)) continue;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (window == shell || (pid != 0 && pid == shellPID && isDesktopClass(window))) continue;

        WindowInfo info;
        SystemWindowFacts facts;
        Known& known = knownWindow(window, facts);
        // A store app's frame is listed as the app's own window (hosted_apps.h).
        const auto owner = applicationProcessOf(window, facts, known.className, pid);
        if (owner) info.ownerPID = static_cast<std::int32_t>(*owner);
        const WindowStacking stacking = stackingOf(extended, known.className);
        info.layer = stacking.layer;
        info.letsClicksThrough = stacking.letsClicksThrough;
        info.bounds = frameOf(window);
        // Only an ordinary window can be a target; the others are not asked about.
        if (info.layer == kNormalLayer && owner) {
            info.refusesInput = refusesInput(*owner);
            // The scale the window is drawn at on its monitor now, asked again only once its
            // frame has changed (a window changes monitors only by moving).
            if (!known.scale || !info.bounds || known.frame != *info.bounds) {
                const UINT dpi = GetDpiForWindow(window);  // 0 from a window that is going
                known.scale = dpi != 0 ? dpi / 96.0 : 1.0;
                if (info.bounds) known.frame = *info.bounds;
            }
            info.scale = *known.scale;
        }
        list.push_back(std::move(info));
    }
    return list;
}

}  // namespace lumart::win32
