// The Win32 counterpart of an active session event tap: the process's low-level hooks and the
// taps they feed.
//
// Key-downs: one WH_KEYBOARD_LL hook, installed on the main thread, whose message loop runs the
// core. Windows calls the hook procedure from that loop while the key waits; the procedure
// turns the key into the core's event view once and asks each enabled tap in creation order.
// Returning 1 swallows the key; CallNextHookEx passes it. The release of a swallowed press is
// swallowed too; a system key-down (Alt held) passes without asking.
//
// Windows removes a low-level hook whose procedure overruns LowLevelHooksTimeout, silently and
// for good. A call that took more than half of it is taken for one that may have cost us the
// hook: the taps are told their tap was disabled by a timeout (the core switches it back on at
// once) and switching a tap on puts in a fresh hook.
//
// Left-button presses: a WH_MOUSE_LL hook that exists only while some tap needs them (a
// teaching click is awaited): a low-level mouse hook in any process slows every click of the
// desktop. Presses are observed, never held: the hook queues the press on the main queue and
// passes it at once, so the slow work of teaching (the window list, the save) runs outside it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/event_conversion.h"

namespace lumart::win32 {

class HookTaps {
public:
    struct Tap {
        EventMask mask = 0;
        EventTapCallback callback = nullptr;
        void* userInfo = nullptr;
        bool enabled = true;
        bool mouseDownsNeeded = false;
        bool attached = false;  // until the tap's source is on the main loop, events pass
    };

    explicit HookTaps(MainQueue& mainQueue);
    ~HookTaps();
    HookTaps(const HookTaps&) = delete;
    HookTaps& operator=(const HookTaps&) = delete;

    // A new enabled tap, or nullptr when the keyboard hook cannot be installed.
    Tap* add(EventMask mask, EventTapCallback callback, void* userInfo);
    void remove(Tap* tap);
    void setEnabled(Tap& tap, bool enabled);
    void setMouseDownsNeeded(Tap& tap, bool needed);
    void attach(Tap& tap) { tap.attached = true; }

    // Whether the keyboard hook is in place now (false after a suspected timeout until a tap is
    // switched on again).
    bool keyboardHooked() const { return keyboardHook_ != nullptr && !keyboardSuspect_; }
    // Whether presses are being watched now.
    bool mouseHooked() const { return mouseHook_ != nullptr; }

private:
    static LRESULT CALLBACK keyboardProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK mouseProc(int code, WPARAM wParam, LPARAM lParam);
    LRESULT onKey(int code, WPARAM wParam, LPARAM lParam);
    LRESULT onMouse(int code, WPARAM wParam, LPARAM lParam);
    // Asks the taps in order; true when one swallowed the event.
    bool deliver(Event& event);
    void deliverMouseDown(Event event);
    void tellTimedOut();
    bool installKeyboardHook();
    void replaceSuspectHook();
    void updateHooks();

    MainQueue& mainQueue_;
    std::vector<std::unique_ptr<Tap>> taps_;
    HHOOK keyboardHook_ = nullptr;
    HHOOK mouseHook_ = nullptr;
    bool keyboardSuspect_ = false;
    bool timeoutNoticeQueued_ = false;
    SwallowedKeys swallowed_;
    double slowCallSeconds_;
    double ticksPerSecond_;
    // Bumped whenever the tap list changes, so a press queued before it is not delivered to a
    // tap that has gone.
    std::uint64_t generation_ = 0;

    static HookTaps* current_;
};

}  // namespace lumart::win32
