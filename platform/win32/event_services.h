// The event services over the process's low-level hooks: the tap, its main-loop source, and
// SendInput clicks. Main thread only.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/win32/event_tap.h"

namespace lumart::win32 {

// Maps the core's tap, source and click calls onto one HookTaps object. createEventTap registers a
// tap and returns a handle whose destructor takes it off again; createRunLoopSource wraps that
// handle, and addSourceToMainRunLoop attaches the tap, which until then is enabled but hears
// nothing. Handles come back as base-class references and are told apart by dynamic_cast, so one
// of a foreign type is ignored or answered with false or null.
class Win32EventServices final : public EventServices {
public:
    explicit Win32EventServices(MainQueue& mainQueue);
    ~Win32EventServices() override;

    std::unique_ptr<EventTapHandle> createEventTap(EventTapLocation location,
                                                   EventTapPlacement placement,
                                                   EventTapOptions options, EventMask mask,
                                                   EventTapCallback callback,
                                                   void* userInfo) override;
    void setTapEnabled(EventTapHandle& tap, bool enabled) override;
    bool isTapEnabled(EventTapHandle& tap) override;
    void setTapNeedsMouseDowns(EventTapHandle& tap, bool needed) override;
    std::unique_ptr<RunLoopSourceHandle> createRunLoopSource(EventTapHandle& tap,
                                                             long order) override;
    void addSourceToMainRunLoop(RunLoopSourceHandle& source) override;
    std::unique_ptr<EventSourceHandle> createEventSource(EventSourceState state) override;
    std::unique_ptr<SyntheticEvent> createMouseEvent(EventSourceHandle* source, EventType type,
                                                     Point location, MouseButton button) override;
    void postEvent(EventTapLocation location, SyntheticEvent& event) override;
    std::optional<Point> currentPointerLocation() override;

    HookTaps& hooks() { return hooks_; }

private:
    class Tap;
    class Source;
    // Each tap handle keeps a reference to this member and uses it in its destructor, so handles
    // must be released before this object is destroyed.
    HookTaps hooks_;
};

}  // namespace lumart::win32
