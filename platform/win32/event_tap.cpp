#include "platform/win32/event_tap.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>

#include "platform/win32/clicks.h"
#include "platform/win32/key_path.h"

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

// How long a round of the hook's audit lasts: longer than any wait between a key's hook call
// and its WM_INPUT on a loaded machine, short enough that the core (which looks every 2 s) finds
// the watch off at its next look.
constexpr double kAuditRoundSeconds = 0.5;
constexpr wchar_t kSinkClassName[] = L"LumartYon.KeyWatch";

bool testSwitchesOn() {
    const char* value = std::getenv("LUMART_TEST_SWITCHES");
    return value && std::strcmp(value, "1") == 0;
}

bool down(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

// The modifier keys held now, as the hook reports them, for a fresh hook's HeldModifiers.
std::bitset<256> heldModifierKeys() {
    std::bitset<256> held;
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                    VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN}) {
        if (down(key)) held.set(static_cast<std::size_t>(key));
    }
    return held;
}

ModifierKeys readModifierKeys() {
    ModifierKeys keys;
    keys.shift = down(VK_SHIFT);
    keys.control = down(VK_CONTROL);
    keys.alt = down(VK_MENU);
    keys.windows = down(VK_LWIN) || down(VK_RWIN);
    return keys;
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

std::optional<Point> cursorPosition() {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) return std::nullopt;  // a secure desktop has the input
    return Point{static_cast<double>(cursor.x), static_cast<double>(cursor.y)};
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

// The handle the core holds: its state is read by the hooks, and releasing it takes it off
// their list.
class Win32Input::Watch final : public ArrowWatch {
public:
    Watch(Win32Input& input, InputHandler& handler) : input_(input), handler_(handler) {}
    ~Watch() override { input_.forget(this); }

    void setOn(bool on) override {
        on_ = on;
        if (on) input_.replaceSuspectHook();
        input_.updateHooks();
    }
    // On, and the keyboard hook in place (not after a suspected timeout).
    bool isOn() override { return on_ && input_.keyboardHooked(); }
    void watchLeftClicks(bool needed) override {
        leftClicks_ = needed;
        input_.updateHooks();
    }
    // The hook sees every arrow of the desktop and the core decides each one: there is nothing
    // to bind beforehand.
    void wantArrows(WantedArrows) override {}

    bool on() const { return on_; }
    bool wantsLeftClicks() const { return on_ && leftClicks_; }
    InputHandler& handler() { return handler_; }

private:
    Win32Input& input_;
    InputHandler& handler_;
    bool on_ = true;
    bool leftClicks_ = false;
};

Win32Input* Win32Input::current_ = nullptr;

Win32Input::Win32Input(MainQueue& mainQueue)
    : mainQueue_(mainQueue),
      slowCallSeconds_(hookTimeoutMs() / 2000.0),
      ticksPerSecond_(ticksPerSecond()) {
    current_ = this;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32Input::sinkProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSinkClassName;
    RegisterClassExW(&windowClass);
    sink_ = CreateWindowExW(0, kSinkClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (testSwitchesOn())
        dropHookMessage_ = RegisterWindowMessageW(L"LumartYon.TestDropKeyboardHook");
}

Win32Input::~Win32Input() {
    listenToSink(false);
    auditRound_.reset();
    if (keyboardHook_) UnhookWindowsHookEx(keyboardHook_);
    if (mouseHook_) UnhookWindowsHookEx(mouseHook_);
    if (sink_) DestroyWindow(sink_);
    if (current_ == this) current_ = nullptr;
}

// Raw input is registered per process: this is the agent's only registration for the keyboard.
void Win32Input::listenToSink(bool listen) {
    if (listen == sinkListening_ || !sink_) return;
    RAWINPUTDEVICE device{};
    device.usUsagePage = 0x01;  // generic desktop
    device.usUsage = 0x06;      // keyboard
    device.dwFlags = listen ? RIDEV_INPUTSINK : RIDEV_REMOVE;
    device.hwndTarget = listen ? sink_ : nullptr;
    if (RegisterRawInputDevices(&device, 1, sizeof(device)) || !listen) sinkListening_ = listen;
    audit_.reset();
    if (auditRound_) auditRound_->cancel();
    auditRound_.reset();
}

LRESULT CALLBACK Win32Input::sinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (current_ && window == current_->sink_) {
        if (message == WM_INPUT) {
            current_->onRawInput();
            // The sink only listens: the input goes on to whoever it was for.
            return DefWindowProcW(window, message, wParam, lParam);
        }
        if (current_->dropHookMessage_ != 0 && message == current_->dropHookMessage_) {
            // Gone as a timed-out hook goes: the handle is kept and nobody is told.
            if (current_->keyboardHook_) UnhookWindowsHookEx(current_->keyboardHook_);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Only the keyboard is registered, so every WM_INPUT is a key: its data is not read, which
// would cost a call to the system for each key while the arrow's click waits behind it.
void Win32Input::onRawInput() {
    if (!sinkListening_ || !keyboardHook_ || keyboardSuspect_) return;
    if (audit_.sinkSawKey()) auditRoundBegan();
}

void Win32Input::auditRoundBegan() {
    auditRound_ = mainQueue_.scheduleAfter(kAuditRoundSeconds, [this] {
        auditRound_.reset();
        const bool lost = audit_.endRound();
        if (lost && keyboardHook_ && !keyboardSuspect_ && !(keysBypassHook_ && keysBypassHook_())) {
            tellSwitchedOff();
        }
    });
}

std::unique_ptr<ArrowWatch> Win32Input::watchArrows(InputHandler& handler) {
    if (!keyboardHook_ && !installKeyboardHook()) return nullptr;
    auto watch = std::make_unique<Watch>(*this, handler);
    watches_.push_back(watch.get());
    ++generation_;
    updateHooks();
    return watch;
}

std::optional<Point> Win32Input::currentPointerLocation() { return cursorPosition(); }

void Win32Input::movePointer(Point point) { sendPointerMove(point); }

void Win32Input::forget(Watch* watch) {
    std::erase(watches_, watch);
    ++generation_;
    updateHooks();
}

void Win32Input::replaceSuspectHook() {
    if (!keyboardSuspect_) return;
    // The hook may be gone without a word: put in a fresh one.
    if (keyboardHook_) UnhookWindowsHookEx(keyboardHook_);
    keyboardHook_ = nullptr;
    keyboardSuspect_ = false;
    updateHooks();
}

bool Win32Input::installKeyboardHook() {
    keyboardHook_ =
        SetWindowsHookExW(WH_KEYBOARD_LL, &Win32Input::keyboardProc, GetModuleHandleW(nullptr), 0);
    // Keys held before the hook was in are not heard going down.
    if (keyboardHook_) modifiers_.reset(heldModifierKeys());
    // The sink's verdicts are on this hook alone.
    listenToSink(false);
    if (keyboardHook_) listenToSink(true);
    return keyboardHook_ != nullptr;
}

void Win32Input::updateHooks() {
    const bool anyOn = std::any_of(watches_.begin(), watches_.end(),
                                   [](const Watch* watch) { return watch->on(); });
    const bool mouseWanted = std::any_of(watches_.begin(), watches_.end(), [](const Watch* watch) {
        return watch->wantsLeftClicks();
    });
    // With every watch off (or none left), no key of the desktop goes through us at all.
    if (anyOn && !keyboardHook_) installKeyboardHook();
    if (!anyOn && keyboardHook_) {
        UnhookWindowsHookEx(keyboardHook_);
        keyboardHook_ = nullptr;
        keyboardSuspect_ = false;
        listenToSink(false);
    }
    if (mouseWanted && !mouseHook_) {
        mouseHook_ =
            SetWindowsHookExW(WH_MOUSE_LL, &Win32Input::mouseProc, GetModuleHandleW(nullptr), 0);
    } else if (!mouseWanted && mouseHook_) {
        UnhookWindowsHookEx(mouseHook_);
        mouseHook_ = nullptr;
    }
}

LRESULT CALLBACK Win32Input::keyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && current_) return current_->onKey(code, wParam, lParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK Win32Input::mouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && current_) return current_->onMouse(code, wParam, lParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

Decision Win32Input::deliver(const ArrowKeyDown& key) {
    const InputEvent event = key;
    const std::uint64_t generation = generation_;
    for (std::size_t i = 0; i < watches_.size(); ++i) {
        if (!watches_[i]->on()) continue;
        const Decision decision = watches_[i]->handler().handleEvent(event);
        if (decision.swallows()) return decision;
        // A handler that made or dropped a watch ends the round: the list it walked is gone.
        if (generation != generation_) break;
    }
    return Decision::pass();
}

LRESULT Win32Input::onKey(int code, WPARAM wParam, LPARAM lParam) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const std::uint32_t virtualKey = info->vkCode;
    audit_.hookSawKey();
    const KeyMessage message = keyMessage(wParam);
    modifiers_.keyEvent(message, virtualKey);
    if (message == KeyMessage::keyUp || message == KeyMessage::systemKeyUp) {
        if (swallowed_.swallowsRelease(virtualKey)) return 1;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const auto arrow = arrowOf(message, virtualKey);
    if (!arrow || info->dwExtraInfo == kAgentInputMark) {
        swallowed_.keyDownAnswered(virtualKey, false);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    const long long start = ticksNow();
    Decision decision;
    {
        const KeyPathScope onKeyPath;
        // With no modifier heard going down, none is asked of the system.
        const ModifierKeys held = modifiers_.noneHeld() ? ModifierKeys{} : readModifierKeys();
        decision = deliver(ArrowKeyDown{*arrow, modifiersOf(held), cursorPosition()});
    }
    swallowed_.keyDownAnswered(virtualKey, decision.swallows());
    if (static_cast<double>(ticksNow() - start) / ticksPerSecond_ > slowCallSeconds_) {
        tellSwitchedOff();
    }
    if (!decision.swallows()) return CallNextHookEx(nullptr, code, wParam, lParam);
    // The hook stays short, as Windows' timeout demands, and sends nothing while the key is
    // held in it: the main queue sends the click as soon as the hook has returned.
    mainQueue_.async([click = *decision.click] { sendClick(click); });
    return 1;
}

void Win32Input::tellSwitchedOff() {
    keyboardSuspect_ = true;
    if (switchedOffNoticeQueued_) return;
    switchedOffNoticeQueued_ = true;
    // Told from the main queue, after the hook has returned.
    mainQueue_.async([this, generation = generation_] {
        switchedOffNoticeQueued_ = false;
        if (generation != generation_) {
            // The watches changed meanwhile; a fresh hook for whichever are on.
            replaceSuspectHook();
            return;
        }
        const InputEvent notice = WatchSwitchedOff{};
        for (std::size_t i = 0; i < watches_.size() && generation == generation_; ++i) {
            if (watches_[i]->on()) watches_[i]->handler().handleEvent(notice);
        }
    });
}

LRESULT Win32Input::onMouse(int code, WPARAM wParam, LPARAM lParam) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (wParam == WM_LBUTTONDOWN && info->dwExtraInfo != kAgentInputMark) {
        const Point location{static_cast<double>(info->pt.x), static_cast<double>(info->pt.y)};
        mainQueue_.async([this, location, generation = generation_] {
            if (generation == generation_) deliverLeftClick(location);
        });
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The press has reached the application already: whatever the core answers, it passed.
void Win32Input::deliverLeftClick(Point location) {
    const InputEvent event = LeftMouseDown{location};
    const std::uint64_t generation = generation_;
    for (std::size_t i = 0; i < watches_.size() && generation == generation_; ++i) {
        if (watches_[i]->wantsLeftClicks()) watches_[i]->handler().handleEvent(event);
    }
}

}  // namespace lumart::win32
