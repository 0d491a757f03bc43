#include "platform/macos/clicks.h"

#import <ApplicationServices/ApplicationServices.h>
#import <CoreFoundation/CoreFoundation.h>
#import <CoreGraphics/CoreGraphics.h>

#include <cstddef>
#include <iterator>

#include "platform/macos/mac_values.h"

namespace lumart::macos {

// The figures of mac_values.h are the SDK's.
static_assert(kClickSourceState == kCGEventSourceStateHIDSystemState);
static_assert(kClickButton == kCGMouseButtonLeft);
static_assert(kClickPostLocation == kCGHIDEventTap);
static_assert(kEventLeftMouseDown == kCGEventLeftMouseDown);
static_assert(kEventLeftMouseUp == kCGEventLeftMouseUp);
static_assert(kEventMouseMoved == kCGEventMouseMoved);
static_assert(kClickStateField == kCGMouseEventClickState);

namespace {

// A fresh source for each posting. None at all still makes usable events, which then carry no
// source's state.
CGEventSourceRef newSource() {
    return CGEventSourceCreate(static_cast<CGEventSourceStateID>(kClickSourceState));
}

CGEventRef mouseEvent(CGEventSourceRef source, std::uint32_t type, Point point) {
    return CGEventCreateMouseEvent(source, static_cast<CGEventType>(type),
                                   CGPointMake(point.x, point.y),
                                   static_cast<CGMouseButton>(kClickButton));
}

void post(CGEventRef event) {
    if (!event) return;
    CGEventPost(static_cast<CGEventTapLocation>(kClickPostLocation), event);
}

void release(CFTypeRef object) {
    if (object) CFRelease(object);
}

}  // namespace

void postLeftClick(Point point) {
    CGEventSourceRef source = newSource();
    constexpr std::size_t count = std::size(kClickSequence);
    CGEventRef events[count] = {};
    for (std::size_t i = 0; i < count; ++i) {
        events[i] = mouseEvent(source, kClickSequence[i].type, point);
        if (events[i] && kClickSequence[i].clickState)
            CGEventSetIntegerValueField(events[i], static_cast<CGEventField>(kClickStateField),
                                        *kClickSequence[i].clickState);
    }
    for (CGEventRef event : events)
        post(event);
    for (CGEventRef event : events)
        release(event);
    release(source);
}

void postPointerMove(Point point) {
    CGEventSourceRef source = newSource();
    CGEventRef move = mouseEvent(source, kEventMouseMoved, point);
    post(move);
    release(move);
    release(source);
}

// A new event with no source carries the pointer's location now, in the global display space.
std::optional<Point> pointerLocation() {
    CGEventRef event = CGEventCreate(NULL);
    if (!event) return std::nullopt;
    const CGPoint location = CGEventGetLocation(event);
    CFRelease(event);
    return Point{location.x, location.y};
}

}  // namespace lumart::macos
