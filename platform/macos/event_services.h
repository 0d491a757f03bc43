// Quartz Event Services behind the seam: the event tap and its run-loop source, and the
// synthetic clicks. Plain C++; the handles live in event_services.mm. Main thread only.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace lumart::macos {

class MacEventServices final : public EventServices {
public:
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
};

}  // namespace lumart::macos
