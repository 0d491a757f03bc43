#include "platform/x11/synthetic_clicks.h"

#include <cmath>

#include <X11/extensions/XTest.h>

#include "platform/x11/x11_display.h"

namespace lumart::x11 {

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
    if (event.kind != X11MouseEvent::Kind::moved) {
        const Bool press = event.kind == X11MouseEvent::Kind::leftDown ? True : False;
        XTestFakeButtonEvent(display, Button1, press, CurrentTime);
    }
    if (!flushesHeld_) XFlush(display);
}

}  // namespace lumart::x11
