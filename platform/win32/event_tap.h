// The watch over the arrows on Windows: the process's low-level hooks, and the pointer.
//
// Key-downs: one WH_KEYBOARD_LL hook, installed on the main thread, whose message loop runs the
// core. Windows calls the hook procedure from that loop while the key waits. An arrow going
// down (Left or Right, plain or as a system key, not sent by the agent) becomes the core's
// ArrowKeyDown, with the modifiers held and the pointer's place, and is put to each watch that
// is on, in the order they were made; every other key passes at once and is never told.
// Returning 1 swallows the key; CallNextHookEx passes it. The release of a swallowed press is
// swallowed too. The click that replaces a swallowed arrow is sent from the main queue, once the
// hook has returned: nothing waits inside it.
//
// Windows removes a low-level hook whose procedure overruns LowLevelHooksTimeout, silently and
// for good. A call that took more than half of it is taken for one that may have cost us the
// hook: the watches hear from the main queue that they were switched off (the core switches
// them back on at once), and switching a watch on puts in a fresh hook, once the old one is
// unhooked: never two at a time.
//
// A hook can also be lost with no slow call of ours to show for it (Windows timed out a call
// that came while the main thread was busy elsewhere). While the keyboard hook is in place the
// agent also listens to the keyboard through raw input (RIDEV_INPUTSINK, on a message-only
// window of its own), which hears every key of the session apart from the hook: keys the sink
// hears while the hook hears none (HookAudit) mean the hook is gone, and the watches hear so as
// above. isOn() is then false until a fresh hook is in.
//
// With LUMART_TEST_SWITCHES=1 in the environment at start, the sink's window also takes the
// registered message "LumartYon.TestDropKeyboardHook", which unhooks the keyboard hook behind
// the agent's back, as Windows removes a hook that timed out (the end-to-end tests; Wine never
// removes a hook).
//
// Left-button presses: a WH_MOUSE_LL hook that exists only while some watch needs them (a
// teaching click is awaited): a low-level mouse hook in any process slows every click of the
// desktop. Presses are observed, never held: the hook queues the press on the main queue and
// passes it at once, so the slow work of teaching (the window list, the save) runs outside it.
// The agent's own clicks are not told.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/event_conversion.h"

namespace lumart::win32 {

class Win32Input final : public Input {
public:
    explicit Win32Input(MainQueue& mainQueue);
    ~Win32Input() override;
    Win32Input(const Win32Input&) = delete;
    Win32Input& operator=(const Win32Input&) = delete;

    // A watch that is on, or nullptr when the keyboard hook cannot be installed.
    std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) override;
    // GetCursorPos, in the virtual screen's pixels; nothing while a secure desktop has the
    // input.
    std::optional<Point> currentPointerLocation() override;
    void movePointer(Point point) override;

    // Whether the keyboard hook is in place now (false after a suspected timeout until a watch
    // is switched on again).
    bool keyboardHooked() const { return keyboardHook_ != nullptr && !keyboardSuspect_; }
    // Whether the raw-input sink listens now (while the keyboard hook is in place).
    bool sinkListening() const { return sinkListening_; }
    // Asked before a round of the audit may call the hook lost: keys typed into a window that
    // refuses the agent's input reach the sink but never the hook (UIPI), with the hook alive.
    void setKeysBypassHook(std::function<bool()> bypass) { keysBypassHook_ = std::move(bypass); }
    // Whether presses are being watched now.
    bool mouseHooked() const { return mouseHook_ != nullptr; }

private:
    class Watch;
    friend class Watch;

    static LRESULT CALLBACK keyboardProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK mouseProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK sinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onRawInput();
    void auditRoundBegan();
    void listenToSink(bool listen);
    LRESULT onKey(int code, WPARAM wParam, LPARAM lParam);
    LRESULT onMouse(int code, WPARAM wParam, LPARAM lParam);
    // Asks the watches that are on, in order, until one swallows the key.
    Decision deliver(const ArrowKeyDown& key);
    void deliverLeftClick(Point location);
    void tellSwitchedOff();
    void forget(Watch* watch);
    bool installKeyboardHook();
    void replaceSuspectHook();
    void updateHooks();

    MainQueue& mainQueue_;
    std::vector<Watch*> watches_;
    HHOOK keyboardHook_ = nullptr;
    HWND sink_ = nullptr;
    bool sinkListening_ = false;
    UINT dropHookMessage_ = 0;  // 0 unless the test switches are on
    HookAudit audit_;
    std::function<bool()> keysBypassHook_;
    std::unique_ptr<WorkItem> auditRound_;
    HHOOK mouseHook_ = nullptr;
    bool keyboardSuspect_ = false;
    bool switchedOffNoticeQueued_ = false;
    SwallowedKeys swallowed_;
    HeldModifiers modifiers_;
    double slowCallSeconds_;
    double ticksPerSecond_;
    // Bumped whenever the list of watches changes, so that a round is not carried on over a
    // list the core changed from inside it, and a press queued before the change is not told to
    // a watch made after it.
    std::uint64_t generation_ = 0;

    static Win32Input* current_;
};

}  // namespace lumart::win32
