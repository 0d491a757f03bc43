/*
 * Turns a mouse event into a motion and at most one button change, then either sends them on the
 * display's connection or appends them to the capture. Whether the server has XTest is asked once,
 * at construction.
 */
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
    // Rounds to the nearest pixel, halves away from zero: 10.4 gives 10 and 20.5 gives 21.
    const int x = static_cast<int>(std::lround(event.location.x));
    const int y = static_cast<int>(std::lround(event.location.y));
    // The motion comes first because a button input carries no position: it acts wherever the
    // pointer is.
    std::vector<FakeInput> inputs{{FakeInput::Kind::motion, x, y, Button1}};
    switch (event.kind) {
        case X11MouseEvent::Kind::leftDown:
            inputs.push_back({FakeInput::Kind::buttonPress, 0, 0, Button1});
            break;
        case X11MouseEvent::Kind::leftUp:
            inputs.push_back({FakeInput::Kind::buttonRelease, 0, 0, Button1});
            break;
        case X11MouseEvent::Kind::moved:
            break;
    }
    if (capture_) {
        // Appended, so several posts build up in order; emptying the vector is left to its owner.
        capture_->insert(capture_->end(), inputs.begin(), inputs.end());
        return;
    }
    Display* display = display_.xlib();
    for (const FakeInput& input : inputs) {
        if (input.kind == FakeInput::Kind::motion) {
            XTestFakeMotionEvent(display, display_.screen(), input.x, input.y, CurrentTime);
        } else {
            XTestFakeButtonEvent(display, input.button, input.kind == FakeInput::Kind::buttonPress,
                                 CurrentTime);
        }
    }
    // Without the flush the requests could sit in Xlib's buffer; it does not wait for the server
    // to handle them.
    XFlush(display);
}

}  // namespace lumart::x11
