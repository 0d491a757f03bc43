/*
 * Installs and removes the two low-level hooks according to what the registered taps want, and
 * carries input from the hook procedures to the tap callbacks. A key-down is answered inside the
 * hook call, so its callbacks hold up the key; a left press is copied and delivered later from the
 * main queue. Callbacks may add or remove taps while a loop is walking the list, so each loop
 * compares generation_ with the value it started from and stops on a change. An overlong key call
 * marks the hook suspect until a tap is enabled again or the hook is taken out.
 */
#include "platform/win32/event_tap.h"

#include <algorithm>

namespace lumart::win32 {

namespace {

// Windows' value when the registry holds none; Windows 10 never waits more than 1000 ms.
constexpr DWORD kDefaultHookTimeoutMs = 300;
constexpr DWORD kMaximumHookTimeoutMs = 1000;

// The value is tried as a DWORD and then as text; a missing, zero or unparsable one falls through
// to the default. A stored 5000 is cut to 1000, a stored 200 stays 200.
DWORD hookTimeoutMs() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout",
                     RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
        value > 0) {
        return std::min(value, kMaximumHookTimeoutMs);
    }
    wchar_t text[16] = {};
    size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout",
                     RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS) {
        const DWORD parsed = static_cast<DWORD>(wcstoul(text, nullptr, 10));
        if (parsed > 0) return std::min(parsed, kMaximumHookTimeoutMs);
    }
    return kDefaultHookTimeoutMs;
}

bool down(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

ModifierState readModifiers() {
    ModifierState state;
    state.shift = down(VK_SHIFT);
    state.control = down(VK_CONTROL);
    state.alt = down(VK_MENU);
    state.windows = down(VK_LWIN) || down(VK_RWIN);
    // Caps Lock counts by its toggle, the low bit, not by whether the key is held, the high bit
    // tested for the others.
    state.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    return state;
}

KeyMessage keyMessage(WPARAM wParam) {
    switch (wParam) {
        case WM_KEYUP:
            return KeyMessage::keyUp;
        case WM_SYSKEYDOWN:
            return KeyMessage::systemKeyDown;
        case WM_SYSKEYUP:
            return KeyMessage::systemKeyUp;
        default:
            return KeyMessage::keyDown;
    }
}

double ticksPerSecond() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
}

long long ticksNow() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

HookTaps* HookTaps::current_ = nullptr;

// The slow-call limit is half the timeout, turned from milliseconds to seconds by the one
// division: 300 / 2000.0 = 0.15 s.
HookTaps::HookTaps(MainQueue& mainQueue)
    : mainQueue_(mainQueue),
      slowCallSeconds_(hookTimeoutMs() / 2000.0),
      ticksPerSecond_(ticksPerSecond()) {
    // Hook procedures are static and get no user pointer, so they find their object here; the
    // object built last receives the input.
    current_ = this;
}

HookTaps::~HookTaps() {
    if (keyboardHook_) UnhookWindowsHookEx(keyboardHook_);
    if (mouseHook_) UnhookWindowsHookEx(mouseHook_);
    if (current_ == this) current_ = nullptr;
}

HookTaps::Tap* HookTaps::add(EventMask mask, EventTapCallback callback, void* userInfo) {
    // The hook comes before the tap, so a failed install leaves the list and generation_
    // untouched.
    if (!keyboardHook_ && !installKeyboardHook()) return nullptr;
    auto tap = std::make_unique<Tap>();
    tap->mask = mask;
    tap->callback = callback;
    tap->userInfo = userInfo;
    Tap* raw = tap.get();
    taps_.push_back(std::move(tap));
    ++generation_;
    updateHooks();
    return raw;
}

void HookTaps::remove(Tap* tap) {
    // This destroys the Tap, possibly from inside its own callback. The bump of generation_ below
    // is what keeps a running loop from touching the list again.
    std::erase_if(taps_, [tap](const auto& owned) { return owned.get() == tap; });
    ++generation_;
    updateHooks();
}

void HookTaps::setEnabled(Tap& tap, bool enabled) {
    tap.enabled = enabled;
    // Switching on is the cue to renew a suspect hook, even when the tap was enabled already.
    // generation_ stays as it is, so a callback may do this in the middle of a round.
    if (enabled) replaceSuspectHook();
    updateHooks();
}

void HookTaps::replaceSuspectHook() {
    if (!keyboardSuspect_) return;
    // The hook may be gone without a word: put in a fresh one.
    if (keyboardHook_) UnhookWindowsHookEx(keyboardHook_);
    // The handle must be null before updateHooks, which installs a hook only where none is
    // recorded.
    keyboardHook_ = nullptr;
    keyboardSuspect_ = false;
    updateHooks();
}

void HookTaps::setMouseDownsNeeded(Tap& tap, bool needed) {
    tap.mouseDownsNeeded = needed;
    updateHooks();
}

bool HookTaps::installKeyboardHook() {
    keyboardHook_ =
        SetWindowsHookExW(WH_KEYBOARD_LL, &HookTaps::keyboardProc, GetModuleHandleW(nullptr), 0);
    return keyboardHook_ != nullptr;
}

void HookTaps::updateHooks() {
    const bool anyEnabled =
        std::any_of(taps_.begin(), taps_.end(), [](const auto& tap) { return tap->enabled; });
    const bool mouseWanted = std::any_of(taps_.begin(), taps_.end(), [](const auto& tap) {
        return tap->enabled && tap->mouseDownsNeeded &&
               (tap->mask & eventMaskBit(kEventLeftMouseDown)) != 0;
    });
    // With every tap off (or none left), no key of the desktop goes through us at all.
    if (anyEnabled && !keyboardHook_) installKeyboardHook();
    // Removing the hook also clears the suspicion, since the next one installed will be new.
    if (!anyEnabled && keyboardHook_) {
        UnhookWindowsHookEx(keyboardHook_);
        keyboardHook_ = nullptr;
        keyboardSuspect_ = false;
    }
    if (mouseWanted && !mouseHook_) {
        mouseHook_ =
            SetWindowsHookExW(WH_MOUSE_LL, &HookTaps::mouseProc, GetModuleHandleW(nullptr), 0);
    } else if (!mouseWanted && mouseHook_) {
        UnhookWindowsHookEx(mouseHook_);
        mouseHook_ = nullptr;
    }
}

LRESULT CALLBACK HookTaps::keyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && current_) return current_->onKey(code, wParam, lParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK HookTaps::mouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && current_) return current_->onMouse(code, wParam, lParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool HookTaps::deliver(Event& event) {
    const std::uint64_t generation = generation_;
    for (std::size_t i = 0; i < taps_.size(); ++i) {
        Tap& tap = *taps_[i];
        if (!tap.enabled || !tap.attached || !tap.callback) continue;
        if ((tap.mask & eventMaskBit(event.type)) == 0) continue;
        Event* answer = tap.callback(nullptr, event.type, &event, tap.userInfo);
        // A null answer swallows the key and ends the round, so later taps never see it. It counts
        // even if that callback changed the tap list.
        if (!answer) return true;
        // A callback that made or dropped a tap ends the round: the list it walked is gone.
        if (generation != generation_) return false;
    }
    return false;
}

LRESULT HookTaps::onKey(int code, WPARAM wParam, LPARAM lParam) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const std::uint32_t virtualKey = info->vkCode;
    const KeyMessage message = keyMessage(wParam);
    // Releases and system keys are settled from the record of swallowed presses, without running a
    // callback.
    if (!SwallowedKeys::asksCore(message)) {
        if (swallowed_.swallowsUnasked(message, virtualKey)) return 1;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    const long long start = ticksNow();
    Event event;
    event.type = kEventKeyDown;
    event.keyCode = quartzKeyCode(virtualKey);
    event.flags = quartzFlags(readModifiers(), virtualKey);
    const bool swallow = deliver(event);
    swallowed_.keyDownAnswered(virtualKey, swallow);
    // The time covers reading the modifiers and every callback asked. With a limit of 0.15 s, a
    // call of 0.2 s raises the notice, though this key still gets its answer below.
    if (static_cast<double>(ticksNow() - start) / ticksPerSecond_ > slowCallSeconds_) {
        tellTimedOut();
    }
    if (swallow) return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void HookTaps::tellTimedOut() {
    keyboardSuspect_ = true;
    // Several slow calls before the queue runs share one notice.
    if (timeoutNoticeQueued_) return;
    timeoutNoticeQueued_ = true;
    // Told from the main queue, after the hook has returned, as Quartz tells a tap.
    mainQueue_.async([this, generation = generation_] {
        // Cleared before the callbacks run, so that a slow call from here on can queue a notice of
        // its own.
        timeoutNoticeQueued_ = false;
        if (generation != generation_) {
            // The taps changed meanwhile; a fresh hook for whichever are on.
            replaceSuspectHook();
            return;
        }
        Event notice;
        notice.type = kEventTapDisabledByTimeout;
        for (std::size_t i = 0; i < taps_.size() && generation == generation_; ++i) {
            Tap& tap = *taps_[i];
            // The enabled flag is not tested here, unlike in deliver: an attached tap that is
            // switched off gets the notice too.
            if (!tap.attached || !tap.callback) continue;
            tap.callback(nullptr, notice.type, &notice, tap.userInfo);
        }
    });
}

LRESULT HookTaps::onMouse(int code, WPARAM wParam, LPARAM lParam) {
    if (wParam == WM_LBUTTONDOWN) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        Event event;
        event.type = kEventLeftMouseDown;
        // A click has no key, so 0 goes in as the virtual key and the flags come from the
        // modifiers.
        event.flags = quartzFlags(readModifiers(), 0);
        event.location = Point{static_cast<double>(info->pt.x), static_cast<double>(info->pt.y)};
        // The event is captured by value because the structure behind lParam lasts only for the
        // hook call.
        mainQueue_.async([this, event, generation = generation_] {
            if (generation == generation_) deliverMouseDown(event);
        });
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void HookTaps::deliverMouseDown(Event event) {
    const std::uint64_t generation = generation_;
    for (std::size_t i = 0; i < taps_.size() && generation == generation_; ++i) {
        Tap& tap = *taps_[i];
        // Tested at delivery, not when the press was queued: a tap that stopped needing presses in
        // between is passed over.
        if (!tap.enabled || !tap.attached || !tap.mouseDownsNeeded || !tap.callback) continue;
        if ((tap.mask & eventMaskBit(event.type)) == 0) continue;
        // The answer is dropped, because the press has already gone on to the application.
        tap.callback(nullptr, event.type, &event, tap.userInfo);
    }
}

}  // namespace lumart::win32
