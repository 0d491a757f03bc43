#include "platform/x11/clicks.h"

#include <cmath>

#include <X11/extensions/XTest.h>

#include "platform/x11/x11_display.h"

namespace lumart::x11 {

namespace {

int pixel(double coordinate) { return static_cast<int>(std::lround(coordinate)); }

}  // namespace

std::vector<FakeInput> leftClickAt(Point point) {
    return {{FakeInput::Kind::motion, pixel(point.x), pixel(point.y), Button1},
            {FakeInput::Kind::buttonPress, 0, 0, Button1},
            {FakeInput::Kind::buttonRelease, 0, 0, Button1}};
}

XTestPointer::XTestPointer(X11Display& display) : display_(display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    available_ = XTestQueryExtension(display.xlib(), &eventBase, &errorBase, &major, &minor);
}

void XTestPointer::moveTo(Point point) {
    if (!available_) return;
    Display* display = display_.xlib();
    XTestFakeMotionEvent(display, display_.screen(), pixel(point.x), pixel(point.y), CurrentTime);
    XFlush(display);
}

}  // namespace lumart::x11
