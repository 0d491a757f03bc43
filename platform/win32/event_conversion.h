// The low-level keyboard hook's messages onto the core's values, once, at the boundary, and the
// hook's bookkeeping of swallowed keys. Pure functions over numbers: no hook is needed, so they
// are tested without a desktop.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace lumart::win32 {

// The four keyboard messages a low-level hook sees.
enum class KeyMessage { keyDown, keyUp, systemKeyDown, systemKeyUp };

// Which modifiers are down, as GetAsyncKeyState reads them (the hook's LLKHF_ALTDOWN is never
// set under Wine, and the hook's own flags know nothing of Shift or Control).
struct ModifierKeys {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool windows = false;  // either Windows key
};

// The arrow of a key-down the core is asked about: VK_LEFT or VK_RIGHT going down, plainly or
// as a system key (Alt held, or F10 before it); nothing for any other key or message, which the
// hook passes without a word. Up and Down are arrows too, but none the core turns.
std::optional<Arrow> arrowOf(KeyMessage message, std::uint32_t virtualKey);

// Alt is the core's option, the Windows key its command.
Modifiers modifiersOf(const ModifierKeys& keys);

// Remembers which keys' presses were swallowed, so that their releases are swallowed too and
// the application sees neither half; every other release passes.
class SwallowedKeys {
public:
    // After the core answered a key-down (plain or system).
    void keyDownAnswered(std::uint32_t virtualKey, bool swallowed);
    // A release: true when it is swallowed.
    bool swallowsRelease(std::uint32_t virtualKey);

private:
    std::bitset<256> swallowed_;
};

// Which modifiers are held as the hook's own key events tell it, so that a plain arrow is
// decided without asking the system (GetAsyncKeyState is a round trip to wineserver under Wine,
// for each key asked, while the key waits). The hook hears every key of the session, but not the
// keys held before it was put in (reset() takes those from the system) nor those typed into a
// window that refuses the agent's input: a release missed there leaves a modifier recorded as
// held, and then the caller reads the system instead. A press missed there (a modifier pressed in
// an administrator's window and still held when an arrow goes to another) is not seen.
class HeldModifiers {
public:
    // Every key event the hook is called for, arrows and modifiers alike.
    void keyEvent(KeyMessage message, std::uint32_t virtualKey);
    // A new hook: the modifier keys the system says are held now (by virtual key, left and
    // right apart, as the hook reports them).
    void reset(const std::bitset<256>& held);
    // The virtual keys of the modifiers: Shift, Control, Alt (each as one key and as its left
    // and right one) and both Windows keys.
    static bool isModifier(std::uint32_t virtualKey);
    // Nothing recorded as held: the modifiers are all up.
    bool noneHeld() const { return held_.none(); }

private:
    std::bitset<256> held_;
};

// Tells a keyboard hook that Windows has removed (silently, after an overrun of
// LowLevelHooksTimeout) from one that is merely idle, by comparing the keys it hears with those
// the raw-input sink hears: the sink hears of every key of the session, apart from the hook.
// Presses and releases count alike. The two reach the main thread in no fixed order (the hook's
// call is a sent message, WM_INPUT a posted one), and a key the hook swallowed may never reach
// the sink. So the comparison is made in rounds: a round begins with the sink's first key since
// the last one ended (the hook's call starts nothing: it must stay short, and a timer is a call
// to the system), and the backend ends it a moment later; the hook is lost when, since the last
// round ended, the sink heard three keys or more and the hook none. Three, not two: a tap the
// hook heard at the very end of one round may reach the sink only in the next. Pure
// bookkeeping; the backend keeps the clock.
class HookAudit {
public:
    // The hook was called for a key.
    void hookSawKey() { ++hooked_; }
    // The sink heard a key; true when this begins a round.
    bool sinkSawKey() { return count(sunk_); }
    // Ends the round: true when the keyboard was in use and the hook heard none of it. The
    // counts start afresh either way.
    bool endRound();
    // A new hook, or none: nothing from before counts.
    void reset() { *this = HookAudit{}; }
    bool roundOpen() const { return roundOpen_; }

private:
    bool count(std::uint32_t& counter) {
        ++counter;
        const bool begins = !roundOpen_;
        roundOpen_ = true;
        return begins;
    }

    std::uint32_t hooked_ = 0;
    std::uint32_t sunk_ = 0;
    bool roundOpen_ = false;
};

}  // namespace lumart::win32
