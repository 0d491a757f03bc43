#include "platform/x11/event_services.h"

#include <algorithm>

#include <X11/Xlib.h>

#include "platform/x11/event_tap.h"
#include "platform/x11/main_queue.h"
#include "platform/x11/x11_display.h"

namespace lumart::x11 {

// The handle the core holds: owns the tap and takes it off the dispatch list when released.
class X11EventServices::Tap final : public EventTapHandle {
public:
    Tap(X11EventServices& owner, std::unique_ptr<X11EventTap> tap)
        : owner_(owner), tap_(std::move(tap)) {
        owner_.taps_.push_back(tap_.get());
    }
    ~Tap() override { std::erase(owner_.taps_, tap_.get()); }
    X11EventTap& tap() { return *tap_; }

private:
    X11EventServices& owner_;
    std::unique_ptr<X11EventTap> tap_;
};

class X11EventServices::Source final : public RunLoopSourceHandle {
public:
    explicit Source(Tap& tap) : tap(tap) {}
    Tap& tap;
};

namespace {

class X11EventSource final : public EventSourceHandle {};

}  // namespace

X11EventServices::X11EventServices(X11Display& display, EventPump& pump)
    : display_(display), pump_(pump), clicks_(display) {
    display_.addEventHandler([this](XEvent& event) { return dispatch(event); });
}

X11EventServices::~X11EventServices() = default;

bool X11EventServices::dispatch(XEvent& event) {
    // The key grabs, and so every frozen press, belong to each tap's key reader and its own
    // connection; this one only hears of keyboard map changes.
    for (X11EventTap* tap : taps_) {
        if (tap->handleEvent(event)) return true;
    }
    return false;
}

void X11EventServices::activeWindowChanged() {
    for (X11EventTap* tap : taps_)
        tap->focusMayHaveMoved();
}

void X11EventServices::statusMenuOpenChanged(bool open) {
    for (X11EventTap* tap : taps_)
        tap->setMouseDownsExpected(open);
}

std::unique_ptr<EventTapHandle> X11EventServices::createEventTap(EventTapLocation,
                                                                 EventTapPlacement, EventTapOptions,
                                                                 EventMask mask,
                                                                 EventTapCallback callback,
                                                                 void* userInfo) {
    auto tap = std::make_unique<X11EventTap>(display_, pump_, mask, callback, userInfo);
    if (queue_) {
        tap->setAroundKeys([queue = queue_] { queue->collect(); },
                           [this](std::vector<FakeInput>& inputs) {
                               clicks_.capture(&inputs);
                               queue_->runCollected();
                               clicks_.capture(nullptr);
                           });
    }
    if (coreLock_) {
        // Delayed work the decision asks for waits on the queue's timer file, set once the
        // answer is out.
        tap->decideKeysUnder(*coreLock_, [queue = queue_] {
            if (queue) queue->startDeferred();
        });
    }
    if (!tap->start()) return nullptr;
    return std::make_unique<Tap>(*this, std::move(tap));
}

void X11EventServices::setTapEnabled(EventTapHandle& tap, bool enabled) {
    if (auto* ours = dynamic_cast<Tap*>(&tap)) ours->tap().setEnabled(enabled);
}

bool X11EventServices::isTapEnabled(EventTapHandle& tap) {
    auto* ours = dynamic_cast<Tap*>(&tap);
    return ours && ours->tap().isEnabled();
}

void X11EventServices::setTapNeedsMouseDowns(EventTapHandle& tap, bool needed) {
    if (auto* ours = dynamic_cast<Tap*>(&tap)) ours->tap().setMouseDownsNeeded(needed);
}

std::unique_ptr<RunLoopSourceHandle> X11EventServices::createRunLoopSource(EventTapHandle& tap,
                                                                           long) {
    auto* ours = dynamic_cast<Tap*>(&tap);
    if (!ours) return nullptr;
    return std::make_unique<Source>(*ours);
}

void X11EventServices::addSourceToMainRunLoop(RunLoopSourceHandle& source) {
    // Our connections are on the Qt loop already; from now on the tap's events reach its
    // callback.
    if (auto* ours = dynamic_cast<Source*>(&source)) ours->tap.tap().attachToMainLoop();
}

std::unique_ptr<EventSourceHandle> X11EventServices::createEventSource(EventSourceState) {
    return std::make_unique<X11EventSource>();
}

std::unique_ptr<SyntheticEvent> X11EventServices::createMouseEvent(EventSourceHandle*,
                                                                   EventType type, Point location,
                                                                   MouseButton button) {
    if (!clicks_.available()) return nullptr;
    // The core clicks with the left button only and moves the pointer; nothing else has a way
    // to the server.
    switch (type) {
        case kEventLeftMouseDown:
        case kEventLeftMouseUp:
            if (button != MouseButton::left) return nullptr;
            return std::make_unique<X11MouseEvent>(type == kEventLeftMouseDown
                                                       ? X11MouseEvent::Kind::leftDown
                                                       : X11MouseEvent::Kind::leftUp,
                                                   location);
        case kEventMouseMoved:
            return std::make_unique<X11MouseEvent>(X11MouseEvent::Kind::moved, location);
        default:
            return nullptr;
    }
}

std::optional<Point> X11EventServices::currentPointerLocation() {
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_.xlib(), display_.root(), &root, &child, &rootX, &rootY, &x, &y,
                       &mask)) {
        return std::nullopt;  // on another screen of the display
    }
    return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
}

void X11EventServices::postEvent(EventTapLocation, SyntheticEvent& event) {
    if (auto* ours = dynamic_cast<X11MouseEvent*>(&event)) clicks_.post(*ours);
}

}  // namespace lumart::x11
