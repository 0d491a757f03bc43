// The tap, its source on the main run loop, and synthetic clicks. The tap callback is the one
// place a CGEventRef meets the core: it becomes an Event once, and the core's answer (the same
// view back, or nullptr) becomes the very same CGEventRef, or NULL to swallow it.
#include "platform/macos/event_services.h"

#import <ApplicationServices/ApplicationServices.h>
#import <CoreFoundation/CoreFoundation.h>
#import <CoreGraphics/CoreGraphics.h>

namespace lumart::macos {

// The core speaks Quartz's numbering; these hold it to the SDK's.
static_assert(kEventLeftMouseDown == kCGEventLeftMouseDown);
static_assert(kEventLeftMouseUp == kCGEventLeftMouseUp);
static_assert(kEventKeyDown == kCGEventKeyDown);
static_assert(kEventTapDisabledByTimeout == kCGEventTapDisabledByTimeout);
static_assert(kEventTapDisabledByUserInput == kCGEventTapDisabledByUserInput);
static_assert(kFlagAlphaShift == kCGEventFlagMaskAlphaShift);
static_assert(kFlagShift == kCGEventFlagMaskShift);
static_assert(kFlagControl == kCGEventFlagMaskControl);
static_assert(kFlagAlternate == kCGEventFlagMaskAlternate);
static_assert(kFlagCommand == kCGEventFlagMaskCommand);
static_assert(kFlagNumericPad == kCGEventFlagMaskNumericPad);
static_assert(kFlagHelp == kCGEventFlagMaskHelp);
static_assert(kFlagSecondaryFn == kCGEventFlagMaskSecondaryFn);
static_assert(kFlagNonCoalesced == kCGEventFlagMaskNonCoalesced);
static_assert(kRunLoopSourceOrderDefault == 0);

namespace {

// CGEventTapCreate carries one pointer to its callback, and it must be the delegate itself; so
// the core's callback, the same for every tap the core makes, is kept here. Written on the main
// thread before the tap exists, read on the main thread by the callback.
EventTapCallback coreCallback = nullptr;

CGEventTapLocation toQuartz(EventTapLocation location) {
    switch (location) {
        case EventTapLocation::hid:
            return kCGHIDEventTap;
        case EventTapLocation::session:
            return kCGSessionEventTap;
        case EventTapLocation::annotatedSession:
            return kCGAnnotatedSessionEventTap;
    }
    return kCGSessionEventTap;
}

CGEventTapPlacement toQuartz(EventTapPlacement placement) {
    switch (placement) {
        case EventTapPlacement::headInsert:
            return kCGHeadInsertEventTap;
        case EventTapPlacement::tailAppend:
            return kCGTailAppendEventTap;
    }
    return kCGHeadInsertEventTap;
}

CGEventTapOptions toQuartz(EventTapOptions options) {
    switch (options) {
        case EventTapOptions::defaultTap:
            return kCGEventTapOptionDefault;
        case EventTapOptions::listenOnly:
            return kCGEventTapOptionListenOnly;
    }
    return kCGEventTapOptionDefault;
}

CGEventSourceStateID toQuartz(EventSourceState state) {
    switch (state) {
        case EventSourceState::combinedSession:
            return kCGEventSourceStateCombinedSessionState;
        case EventSourceState::hidSystem:
            return kCGEventSourceStateHIDSystemState;
    }
    return kCGEventSourceStateHIDSystemState;
}

CGMouseButton toQuartz(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return kCGMouseButtonLeft;
        case MouseButton::right:
            return kCGMouseButtonRight;
        case MouseButton::center:
            return kCGMouseButtonCenter;
    }
    return kCGMouseButtonLeft;
}

// The core's event view of a native event, read once. The disabled notices carry no event
// worth reading, and the system may hand over none at all.
Event eventView(CGEventType type, CGEventRef event) {
    Event view;
    view.type = type;
    if (!event || type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput)
        return view;
    view.flags = CGEventGetFlags(event);
    view.keyCode = CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode);
    const CGPoint location = CGEventGetLocation(event);
    view.location = {location.x, location.y};
    return view;
}

CGEventRef tapCallback(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* userInfo) {
    if (!coreCallback) return event;
    Event view = eventView(type, event);
    Event* answer = coreCallback(reinterpret_cast<EventTapProxy*>(proxy), type, &view, userInfo);
    return answer == &view ? event : NULL;
}

// Each handle owns one reference to what the Create call gave, and releases it. The run loop
// keeps its own reference to a source: a tap is ended by invalidating its port, which takes the
// port's source off every run loop.
class MacEventTap final : public EventTapHandle {
public:
    explicit MacEventTap(CFMachPortRef port) : port(port) {}
    ~MacEventTap() override {
        CGEventTapEnable(port, false);
        CFMachPortInvalidate(port);
        CFRelease(port);
    }
    MacEventTap(const MacEventTap&) = delete;
    MacEventTap& operator=(const MacEventTap&) = delete;
    const CFMachPortRef port;
};

class MacRunLoopSource final : public RunLoopSourceHandle {
public:
    explicit MacRunLoopSource(CFRunLoopSourceRef source) : source(source) {}
    ~MacRunLoopSource() override { CFRelease(source); }
    MacRunLoopSource(const MacRunLoopSource&) = delete;
    MacRunLoopSource& operator=(const MacRunLoopSource&) = delete;
    const CFRunLoopSourceRef source;
};

class MacEventSource final : public EventSourceHandle {
public:
    explicit MacEventSource(CGEventSourceRef source) : source(source) {}
    ~MacEventSource() override { CFRelease(source); }
    MacEventSource(const MacEventSource&) = delete;
    MacEventSource& operator=(const MacEventSource&) = delete;
    const CGEventSourceRef source;
};

class MacSyntheticEvent final : public SyntheticEvent {
public:
    explicit MacSyntheticEvent(CGEventRef event) : event(event) {}
    ~MacSyntheticEvent() override { CFRelease(event); }
    MacSyntheticEvent(const MacSyntheticEvent&) = delete;
    MacSyntheticEvent& operator=(const MacSyntheticEvent&) = delete;
    const CGEventRef event;
};

}  // namespace

std::unique_ptr<EventTapHandle> MacEventServices::createEventTap(
    EventTapLocation location, EventTapPlacement placement, EventTapOptions options, EventMask mask,
    EventTapCallback callback, void* userInfo) {
    coreCallback = callback;
    CFMachPortRef port = CGEventTapCreate(toQuartz(location), toQuartz(placement),
                                          toQuartz(options), mask, &tapCallback, userInfo);
    if (!port) return nullptr;
    return std::make_unique<MacEventTap>(port);
}

void MacEventServices::setTapEnabled(EventTapHandle& tap, bool enabled) {
    if (auto* mac = dynamic_cast<MacEventTap*>(&tap)) CGEventTapEnable(mac->port, enabled);
}

// A session tap's mask is fixed when it is made, and a mouse-down it delivers costs the window
// server next to nothing: the tap goes on seeing them, and the core passes those it does not need.
bool MacEventServices::isTapEnabled(EventTapHandle& tap) {
    auto* mac = dynamic_cast<MacEventTap*>(&tap);
    return mac && CGEventTapIsEnabled(mac->port);
}

void MacEventServices::setTapNeedsMouseDowns(EventTapHandle&, bool) {}

std::unique_ptr<RunLoopSourceHandle> MacEventServices::createRunLoopSource(EventTapHandle& tap,
                                                                           long order) {
    auto* mac = dynamic_cast<MacEventTap*>(&tap);
    if (!mac) return nullptr;
    CFRunLoopSourceRef source =
        CFMachPortCreateRunLoopSource(kCFAllocatorDefault, mac->port, static_cast<CFIndex>(order));
    if (!source) return nullptr;
    return std::make_unique<MacRunLoopSource>(source);
}

void MacEventServices::addSourceToMainRunLoop(RunLoopSourceHandle& source) {
    if (auto* mac = dynamic_cast<MacRunLoopSource*>(&source))
        CFRunLoopAddSource(CFRunLoopGetMain(), mac->source, kCFRunLoopCommonModes);
}

std::unique_ptr<EventSourceHandle> MacEventServices::createEventSource(EventSourceState state) {
    CGEventSourceRef source = CGEventSourceCreate(toQuartz(state));
    if (!source) return nullptr;
    return std::make_unique<MacEventSource>(source);
}

std::unique_ptr<SyntheticEvent> MacEventServices::createMouseEvent(EventSourceHandle* source,
                                                                   EventType type, Point location,
                                                                   MouseButton button) {
    auto* mac = dynamic_cast<MacEventSource*>(source);
    CGEventRef event =
        CGEventCreateMouseEvent(mac ? mac->source : NULL, static_cast<CGEventType>(type),
                                CGPointMake(location.x, location.y), toQuartz(button));
    if (!event) return nullptr;
    return std::make_unique<MacSyntheticEvent>(event);
}

// A new event with no source carries the pointer's location now, in the global display space.
std::optional<Point> MacEventServices::currentPointerLocation() {
    CGEventRef event = CGEventCreate(NULL);
    if (!event) return std::nullopt;
    const CGPoint location = CGEventGetLocation(event);
    CFRelease(event);
    return Point{location.x, location.y};
}

void MacEventServices::postEvent(EventTapLocation location, SyntheticEvent& event) {
    if (auto* mac = dynamic_cast<MacSyntheticEvent*>(&event))
        CGEventPost(toQuartz(location), mac->event);
}

}  // namespace lumart::macos
