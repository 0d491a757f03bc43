// The event services over the agent's X connection: the tap (grabs and recording), its
// main-loop source, and XTest clicks. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include <X11/Xlib.h>

#include "platform/platform.h"
#include "platform/x11/synthetic_clicks.h"

namespace lumart::x11 {

class CoreLock;

class EventPump;
class QtMainQueue;
class X11Display;
class X11EventTap;

class X11EventServices final : public EventServices {
public:
    X11EventServices(X11Display& display, EventPump& pump);
    ~X11EventServices() override;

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

    // What the core queues while it decides on a key (the click replacing a swallowed arrow)
    // runs from `queue` right after the decision, and its input goes out with the key's release
    // of the keyboard, in one write.
    void runKeyWorkAtOnce(QtMainQueue& queue) { queue_ = &queue; }
    // The active window changed: every tap's key grabs follow the focus.
    void activeWindowChanged();
    // The status menu opened or closed: a teaching may be picked in it (see
    // X11EventTap::setMouseDownsExpected).
    void statusMenuOpenChanged(bool open);
    // Keys are decided on the key reader's thread while it holds `lock` (see core_lock.h).
    void decideKeysUnder(CoreLock& lock) { coreLock_ = &lock; }

private:
    class Tap;
    class Source;
    bool dispatch(::XEvent& event);

    X11Display& display_;
    EventPump& pump_;
    SyntheticClicks clicks_;
    QtMainQueue* queue_ = nullptr;
    CoreLock* coreLock_ = nullptr;
    std::vector<X11EventTap*> taps_;  // live taps, in creation order
};

}  // namespace lumart::x11
