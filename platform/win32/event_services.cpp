#include "platform/win32/event_services.h"

#include <windows.h>

#include "platform/win32/clicks.h"

namespace lumart::win32 {

// The handle the core holds: takes its tap off the hooks' list when released.
class Win32EventServices::Tap final : public EventTapHandle {
public:
    Tap(HookTaps& hooks, HookTaps::Tap* tap) : hooks_(hooks), tap_(tap) {}
    ~Tap() override { hooks_.remove(tap_); }
    HookTaps::Tap& tap() { return *tap_; }

private:
    HookTaps& hooks_;
    HookTaps::Tap* tap_;
};

class Win32EventServices::Source final : public RunLoopSourceHandle {
public:
    explicit Source(Tap& tap) : tap(tap) {}
    Tap& tap;
};

namespace {

class Win32EventSource final : public EventSourceHandle {};

}  // namespace

Win32EventServices::Win32EventServices(MainQueue& mainQueue) : hooks_(mainQueue) {}

Win32EventServices::~Win32EventServices() = default;

std::unique_ptr<EventTapHandle> Win32EventServices::createEventTap(EventTapLocation,
                                                                   EventTapPlacement,
                                                                   EventTapOptions, EventMask mask,
                                                                   EventTapCallback callback,
                                                                   void* userInfo) {
    HookTaps::Tap* tap = hooks_.add(mask, callback, userInfo);
    if (!tap) return nullptr;
    return std::make_unique<Tap>(hooks_, tap);
}

void Win32EventServices::setTapEnabled(EventTapHandle& tap, bool enabled) {
    if (auto* ours = dynamic_cast<Tap*>(&tap)) hooks_.setEnabled(ours->tap(), enabled);
}

// Enabled, and for the keys with the keyboard hook in place (not after a suspected timeout).
bool Win32EventServices::isTapEnabled(EventTapHandle& tap) {
    auto* ours = dynamic_cast<Tap*>(&tap);
    if (!ours || !ours->tap().enabled) return false;
    return hooks_.keyboardHooked() || !(ours->tap().mask & eventMaskBit(kEventKeyDown));
}

void Win32EventServices::setTapNeedsMouseDowns(EventTapHandle& tap, bool needed) {
    if (auto* ours = dynamic_cast<Tap*>(&tap)) hooks_.setMouseDownsNeeded(ours->tap(), needed);
}

std::unique_ptr<RunLoopSourceHandle> Win32EventServices::createRunLoopSource(EventTapHandle& tap,
                                                                             long) {
    auto* ours = dynamic_cast<Tap*>(&tap);
    if (!ours) return nullptr;
    return std::make_unique<Source>(*ours);
}

void Win32EventServices::addSourceToMainRunLoop(RunLoopSourceHandle& source) {
    // The hooks run on the main thread's message loop already; from now on the tap's events
    // reach its callback.
    if (auto* ours = dynamic_cast<Source*>(&source)) hooks_.attach(ours->tap.tap());
}

std::unique_ptr<EventSourceHandle> Win32EventServices::createEventSource(EventSourceState) {
    return std::make_unique<Win32EventSource>();
}

std::unique_ptr<SyntheticEvent> Win32EventServices::createMouseEvent(EventSourceHandle*,
                                                                     EventType type, Point location,
                                                                     MouseButton button) {
    return std::make_unique<Win32MouseEvent>(type, location, button);
}

// In the virtual screen's pixels, the space SendInput's clicks are placed in.
std::optional<Point> Win32EventServices::currentPointerLocation() {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) return std::nullopt;  // a secure desktop has the input
    return Point{static_cast<double>(cursor.x), static_cast<double>(cursor.y)};
}

void Win32EventServices::postEvent(EventTapLocation, SyntheticEvent& event) {
    if (auto* ours = dynamic_cast<Win32MouseEvent*>(&event)) postMouseEvent(*ours);
}

}  // namespace lumart::win32
