#include "platform/x11/synthetic_clicks.h"

#include <cmath>

#include <X11/extensions/XTest.h>

#include "platform/x11/x11_display.h"

namespace lumart::x11 {

namespace {

unsigned buttonNumber(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return 1;
        case MouseButton::center:
            return 2;
        case MouseButton::right:
            return 3;
    }
    return 1;
}

enum class Transition { press, release, none };

Transition transitionOf(EventType type) {
    switch (type) {
        case kEventLeftMouseDown:
        case kEventRightMouseDown:
        case kEventOtherMouseDown:
            return Transition::press;
        case kEventLeftMouseUp:
        case kEventRightMouseUp:
            return Transition::release;
        default:
            return Transition::none;
    }
}

}  // namespace

SyntheticClicks::SyntheticClicks(X11Display& display) : display_(display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    available_ = XTestQueryExtension(display.xlib(), &eventBase, &errorBase, &major, &minor);
}

void SyntheticClicks::post(const X11MouseEvent& event) {
    if (!available_) return;
    Display* display = display_.xlib();
    const int x = static_cast<int>(std::lround(event.location.x));
    const int y = static_cast<int>(std::lround(event.location.y));
    XTestFakeMotionEvent(display, display_.screen(), x, y, CurrentTime);
    switch (transitionOf(event.type)) {
        case Transition::press:
            XTestFakeButtonEvent(display, buttonNumber(event.button), True, CurrentTime);
            break;
        case Transition::release:
            XTestFakeButtonEvent(display, buttonNumber(event.button), False, CurrentTime);
            break;
        case Transition::none:
            break;
    }
    if (!flushesHeld_) XFlush(display);
}

}  // namespace lumart::x11
