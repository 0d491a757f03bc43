// A copy of the window list and the monitors, kept on the main thread, so that an arrow held in
// the keyboard hook is decided from what is kept instead of walking the windows while it waits.
//
// Under Wine every call of the list (EnumWindows, each window's styles, process and frame, the
// monitors) is a round trip to wineserver, and on Windows several are; together they were most
// of the time between an arrow and its click. The copy is taken afresh, from the message loop,
// whenever Windows says something on screen changed: a top-level window created, shown, hidden,
// destroyed, moved or resized (EVENT_OBJECT_LOCATIONCHANGE), minimised or restored, cloaked or
// uncloaked, the z-order changed, another window came to the front; the monitors when
// WM_DISPLAYCHANGE or WM_SETTINGCHANGE reaches the copy's own hidden window. Between an event and
// the fresh copy the key path lists the windows itself.
//
// Not every change comes with an event (a style changed with SetWindowLongPtr says nothing, and
// Wine does not send every event Windows sends), so the copy is trusted only once it has been
// seen to match a list taken directly: once a second the list is taken again and compared. A
// copy that differs with no event to explain it (checked again a moment later, since the event
// may still be on its way) is a miss: the key path lists the windows itself until the copy has
// matched for twice as many checks in a row as the last time. The workspace also tells the copy
// which window it found in front for the key (foregroundSeen): a different one than the copy was
// taken with means an event not yet delivered, and the key path lists the windows itself.
//
// Main thread only: the events come from the message loop (WINEVENT_OUTOFCONTEXT), and the copy
// is taken there, never inside the keyboard hook.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include <windows.h>

#include "platform/platform.h"

namespace lumart::win32 {

bool sameWindows(const std::vector<WindowInfo>& a, const std::vector<WindowInfo>& b);

class WindowMirror {
public:
    // Lists the windows directly; also gives every top-level window it enumerated (shown or
    // not), which tells the events of top-level windows from those of their children.
    using Lister = std::function<std::optional<std::vector<WindowInfo>>(std::vector<HWND>&)>;
    using Monitors = std::function<std::optional<std::vector<Rect>>()>;
    // Told of every window event the copy hears, before the copy acts on it.
    using Listener = std::function<void(DWORD event, HWND window, LONG object, LONG child)>;

    WindowMirror(Lister list, Monitors monitors, Listener listener);
    ~WindowMirror();
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    // Whether every event hook is in: the events of showing, hiding, minimising and destroying
    // windows are heard.
    bool hooked() const { return hooked_; }
    // The kept windows, front to back, while they may stand for a list taken now; else nullptr.
    const std::vector<WindowInfo>* windows() const;
    // The kept monitors, likewise.
    const std::vector<Rect>* monitors() const;
    // A list the caller has just taken directly: kept as the copy.
    void listed(const std::optional<std::vector<WindowInfo>>& windows,
                const std::vector<HWND>& enumerated);
    void monitorsListed(const std::optional<std::vector<Rect>>& monitors);
    // The window the workspace found in front just now.
    void foregroundSeen(HWND window);

    // Takes the copy now (as the message loop does after an event).
    void refresh();
    // One check of the copy against a direct list (as the timer does once a second).
    void check();
    bool trusted() const { return trusted_; }
    // Misses so far: copies that differed from the direct list with no event to say why.
    int misses() const { return misses_; }

private:
    static void CALLBACK eventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                   LONG child, DWORD thread, DWORD time);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onEvent(DWORD event, HWND window, LONG object, LONG child);
    void changed();
    void confirmMiss(std::uint64_t eventsAtCheck);
    void matched();

    Lister list_;
    Monitors listMonitors_;
    Listener listener_;
    std::vector<HWINEVENTHOOK> hooks_;
    bool hooked_ = false;
    HWND window_ = nullptr;
    HWND desktop_ = nullptr;

    std::optional<std::vector<WindowInfo>> windows_;
    std::unordered_set<HWND> topLevel_;
    HWND foreground_ = nullptr;
    bool stale_ = true;
    bool refreshQueued_ = false;
    std::optional<std::vector<Rect>> monitors_;
    bool monitorsStale_ = true;
    // Counts the events that changed the copy, so that a check can tell whether one came.
    std::uint64_t events_ = 0;
    bool missPending_ = false;
    std::uint64_t eventsAtCheck_ = 0;
    bool trustedBeforeCheck_ = false;

    bool trusted_ = false;
    int matchesInARow_ = 0;
    int matchesNeeded_ = 2;
    int misses_ = 0;

    static WindowMirror* current_;
};

}  // namespace lumart::win32
