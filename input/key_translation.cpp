#include "input/key_translation.h"

namespace lumart {

Point clickPoint(const Rect& frame, RelativePoint point) {
    return {rectMinX(frame) + point.x * rectWidth(frame),
            rectMinY(frame) + point.y * rectHeight(frame)};
}

void postClick(EventServices& events, Point point, Point pointerBefore) {
    auto source = events.createEventSource(EventSourceState::hidSystem);
    auto down =
        events.createMouseEvent(source.get(), kEventLeftMouseDown, point, MouseButton::left);
    auto up = events.createMouseEvent(source.get(), kEventLeftMouseUp, point, MouseButton::left);
    auto back =
        events.createMouseEvent(source.get(), kEventMouseMoved, pointerBefore, MouseButton::left);
    if (down) events.postEvent(EventTapLocation::hid, *down);
    if (up) events.postEvent(EventTapLocation::hid, *up);
    if (back) events.postEvent(EventTapLocation::hid, *back);
}

}  // namespace lumart
