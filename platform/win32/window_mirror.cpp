#include "platform/win32/window_mirror.h"

#include <algorithm>
#include <utility>

namespace lumart::win32 {

namespace {

constexpr UINT kRefresh = WM_APP + 1;
constexpr UINT_PTR kCheckTimer = 1;
constexpr UINT_PTR kConfirmTimer = 2;
constexpr UINT kCheckMilliseconds = 1000;
// Long enough for an event Windows raised before the check to have reached the loop.
constexpr UINT kConfirmMilliseconds = 100;
constexpr int kMostMatchesNeeded = 512;
constexpr wchar_t kClassName[] = L"LumartYon.WindowMirror";

// The event ranges the copy hears, each its own hook so that the busy events between them
// (focus, selection, state, value) are never delivered to us.
constexpr std::pair<DWORD, DWORD> kEventRanges[] = {
    {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
    {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND},
    {EVENT_OBJECT_CREATE, EVENT_OBJECT_REORDER},  // create, destroy, show, hide, reorder
    {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE},
    {EVENT_OBJECT_CLOAKED, EVENT_OBJECT_UNCLOAKED},
};

bool sameWindow(const WindowInfo& a, const WindowInfo& b) {
    return a.ownerPID == b.ownerPID && a.layer == b.layer && a.bounds == b.bounds &&
           a.ownerName == b.ownerName && a.letsClicksThrough == b.letsClicksThrough &&
           a.refusesInput == b.refusesInput && a.scale == b.scale;
}

}  // namespace

bool sameWindows(const std::vector<WindowInfo>& a, const std::vector<WindowInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameWindow);
}

WindowMirror* WindowMirror::current_ = nullptr;

WindowMirror::WindowMirror(Lister list, Monitors monitors, Listener listener)
    : list_(std::move(list)), listMonitors_(std::move(monitors)), listener_(std::move(listener)) {
    current_ = this;
    desktop_ = GetDesktopWindow();
    hooked_ = true;
    for (const auto& [first, last] : kEventRanges) {
        HWINEVENTHOOK hook = SetWinEventHook(first, last, nullptr, &WindowMirror::eventProc, 0, 0,
                                             WINEVENT_OUTOFCONTEXT);
        if (hook) {
            hooks_.push_back(hook);
        } else {
            hooked_ = false;
        }
    }
    // A hidden top-level window, not a message-only one: only top-level windows hear of display
    // changes.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &WindowMirror::windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP, 0, 0,
                              0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Where none may be made (Wine without a display), a message-only one: the monitors are then
    // kept right by the checks alone.
    if (!window_) {
        window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    // Without its window the copy is never refreshed, checked or trusted.
    if (!window_) hooked_ = false;
    if (hooked_) SetTimer(window_, kCheckTimer, kCheckMilliseconds, nullptr);
}

WindowMirror::~WindowMirror() {
    for (HWINEVENTHOOK hook : hooks_)
        UnhookWinEvent(hook);
    if (window_) DestroyWindow(window_);
    if (current_ == this) current_ = nullptr;
}

void CALLBACK WindowMirror::eventProc(HWINEVENTHOOK, DWORD event, HWND window, LONG object,
                                      LONG child, DWORD, DWORD) {
    if (current_) current_->onEvent(event, window, object, child);
}

LRESULT CALLBACK WindowMirror::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowMirror* self = current_;
    if (self && window == self->window_) {
        switch (message) {
            case kRefresh:
                self->refresh();
                return 0;
            case WM_TIMER:
                if (wParam == kCheckTimer) self->check();
                if (wParam == kConfirmTimer) {
                    KillTimer(window, kConfirmTimer);
                    self->confirmMiss(self->eventsAtCheck_);
                }
                return 0;
            case WM_DISPLAYCHANGE:
            case WM_SETTINGCHANGE:
            case WM_DPICHANGED:
                // Monitors came, went or changed size or scale; windows move with them.
                self->monitorsStale_ = true;
                self->changed();
                break;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WindowMirror::onEvent(DWORD event, HWND window, LONG object, LONG child) {
    if (listener_) listener_(event, window, object, child);
    if (event == EVENT_OBJECT_REORDER) {
        // Raised on the parent whose children changed order: the desktop for top-level windows.
        if (!window || window == desktop_ || topLevel_.count(window)) changed();
        return;
    }
    if (event == EVENT_SYSTEM_FOREGROUND) {
        foreground_ = window;
        changed();
        return;
    }
    // The pointer and the caret move all the time (OBJID_CURSOR, OBJID_CARET): not windows.
    if (object != OBJID_WINDOW || child != CHILDID_SELF || !window) return;
    if (topLevel_.count(window)) {
        changed();
        return;
    }
    // A window the copy has not seen: it matters only if it is a new top-level one.
    if ((event == EVENT_OBJECT_CREATE || event == EVENT_OBJECT_SHOW ||
         event == EVENT_OBJECT_UNCLOAKED) &&
        GetAncestor(window, GA_PARENT) == desktop_) {
        changed();
    }
}

void WindowMirror::changed() {
    ++events_;
    stale_ = true;
    if (refreshQueued_ || !window_) return;
    refreshQueued_ = PostMessageW(window_, kRefresh, 0, 0) != 0;
}

const std::vector<WindowInfo>* WindowMirror::windows() const {
    if (!hooked_ || !trusted_ || stale_ || !windows_) return nullptr;
    return &*windows_;
}

const std::vector<Rect>* WindowMirror::monitors() const {
    if (!hooked_ || !trusted_ || monitorsStale_ || !monitors_) return nullptr;
    return &*monitors_;
}

void WindowMirror::listed(const std::optional<std::vector<WindowInfo>>& windows,
                          const std::vector<HWND>& enumerated) {
    windows_ = windows;
    topLevel_.clear();
    topLevel_.insert(enumerated.begin(), enumerated.end());
    foreground_ = GetForegroundWindow();
    stale_ = !windows_.has_value();
}

void WindowMirror::monitorsListed(const std::optional<std::vector<Rect>>& monitors) {
    monitors_ = monitors;
    monitorsStale_ = !monitors_.has_value();
}

void WindowMirror::foregroundSeen(HWND window) {
    // An event not delivered yet, or one Windows never sends: the copy is taken again, and until
    // then the key path lists the windows itself.
    if (window != foreground_) changed();
}

void WindowMirror::refresh() {
    refreshQueued_ = false;
    std::vector<HWND> enumerated;
    auto windows = list_(enumerated);
    listed(windows, enumerated);
    if (monitorsStale_) monitorsListed(listMonitors_());
}

void WindowMirror::check() {
    // A refresh on its way, or a difference still being confirmed: nothing to compare yet.
    if (!hooked_ || stale_ || refreshQueued_ || missPending_) return;
    std::vector<HWND> enumerated;
    auto windows = list_(enumerated);
    auto monitors = listMonitors_();
    const bool sameList = windows && windows_ && sameWindows(*windows, *windows_);
    const bool sameMonitors = monitorsStale_ || monitors == monitors_;
    if (sameList && sameMonitors) {
        matched();
        return;
    }
    // Something changed without a word so far. The direct list is kept; the copy stands again
    // only if an event comes after all.
    trustedBeforeCheck_ = trusted_;
    trusted_ = false;
    listed(windows, enumerated);
    monitorsListed(monitors);
    eventsAtCheck_ = events_;
    missPending_ = SetTimer(window_, kConfirmTimer, kConfirmMilliseconds, nullptr) != 0;
    if (!missPending_) confirmMiss(eventsAtCheck_);
}

void WindowMirror::confirmMiss(std::uint64_t eventsAtCheck) {
    missPending_ = false;
    if (events_ != eventsAtCheck) {
        // The event was on its way: the copy had only not caught up.
        trusted_ = trustedBeforeCheck_;
        return;
    }
    ++misses_;
    matchesInARow_ = 0;
    matchesNeeded_ = std::min(matchesNeeded_ * 2, kMostMatchesNeeded);
}

void WindowMirror::matched() {
    if (++matchesInARow_ >= matchesNeeded_) trusted_ = true;
}

}  // namespace lumart::win32
