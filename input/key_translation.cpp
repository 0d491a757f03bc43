#include "input/key_translation.h"

namespace lumart {

Point clickPoint(const Rect& frame, RelativePoint point) {
    return {rectMinX(frame) + point.x * rectWidth(frame),
            rectMinY(frame) + point.y * rectHeight(frame)};
}

void postClick(EventServices& events, Point point) {
    auto source = events.createEventSource(EventSourceState::hidSystem);
    auto down =
        events.createMouseEvent(source.get(), kEventLeftMouseDown, point, MouseButton::left);
    auto up = events.createMouseEvent(source.get(), kEventLeftMouseUp, point, MouseButton::left);
    if (down) events.postEvent(EventTapLocation::hid, *down);
    if (up) events.postEvent(EventTapLocation::hid, *up);
}

void postPointerMove(EventServices& events, Point point) {
    auto source = events.createEventSource(EventSourceState::hidSystem);
    auto move = events.createMouseEvent(source.get(), kEventMouseMoved, point, MouseButton::left);
    if (move) events.postEvent(EventTapLocation::hid, *move);
}

}  // namespace lumart
