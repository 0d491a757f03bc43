// The one entry point for every event the tap delivers, on the main thread while the system
// holds the event. A key path that fails a gate costs no call across the platform seam until
// the key code is known to be an arrow; the click that replaces an arrow is posted later from
// the main queue, after the key-down has been swallowed.
#include "app/app_delegate.h"

namespace lumart {

namespace {

// Shift, Control, Option and Command; Caps Lock, numeric pad, help, fn and non-coalesced
// don't count.
constexpr EventFlags kModifierMask = kFlagShift | kFlagControl | kFlagAlternate | kFlagCommand;

}  // namespace

Event* AppDelegate::handleEvent(EventType type, Event* event) {
    switch (type) {
        case kEventTapDisabledByTimeout:
        case kEventTapDisabledByUserInput:
            // The system switched the tap off (a slow callback, or secure input); switch it
            // straight back on, every time.
            if (eventTap) platform_.events.setTapEnabled(*eventTap, true);
            return event;
        case kEventLeftMouseDown:
            return captureTaughtClick(event);
        case kEventKeyDown:
            return translateKey(event);
        default:
            return event;
    }
}

Event* AppDelegate::translateKey(Event* event) {
    if (!isEnabled || teachingAction) return event;
    if ((event->flags & kModifierMask) != 0) return event;
    LearnedAction action;
    switch (event->keyCode) {
        case kKeyLeftArrow:
            action = LearnedAction::previous;
            break;
        case kKeyRightArrow:
            action = LearnedAction::next;
            break;
        default:
            return event;
    }

    const auto target = frontmostWindowTarget();
    if (!target) return event;
    const auto profile = store.profile(target->bundleIdentifier);
    if (!profile) return event;
    const auto& point = action == LearnedAction::previous ? profile->previous : profile->next;
    if (!point) return event;

    // Onto the frame the window has now, so the click follows a moved or resized window.
    // Not clamped: a stored fraction outside 0...1 clicks outside the window.
    const Rect& frame = target->frame;
    const Point click{rectMinX(frame) + point->x * rectWidth(frame),
                      rectMinY(frame) + point->y * rectHeight(frame)};
    platform_.mainQueue.async([weak = anchor_.weak(), click] {
        if (auto self = weak.lock()) (*self)->postClick(click);
    });
    return nullptr;
}

void AppDelegate::postClick(Point point) {
    // A fresh source for every click. A null source still makes usable events.
    auto source = platform_.events.createEventSource(EventSourceState::hidSystem);
    auto down = platform_.events.createMouseEvent(source.get(), kEventLeftMouseDown, point,
                                                  MouseButton::left);
    auto up = platform_.events.createMouseEvent(source.get(), kEventLeftMouseUp, point,
                                                MouseButton::left);
    if (down) platform_.events.postEvent(EventTapLocation::hid, *down);
    if (up) platform_.events.postEvent(EventTapLocation::hid, *up);
}

}  // namespace lumart
