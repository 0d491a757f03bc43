// Whether a window lets clicks through: its input shape (the SHAPE extension's input kind) is
// empty, so the server hands its clicks to whatever lies beneath. Qt makes a window
// transparent for input this way. One round trip per question. Main thread only.
#pragma once

#include <X11/Xlib.h>

namespace lumart::x11 {

class InputShapes {
public:
    explicit InputShapes(Display* display);
    // False when the server has no input shapes (SHAPE before 1.1): every window takes clicks.
    bool letsClicksThrough(Window window) const;

private:
    Display* display_;
    bool available_ = false;
};

}  // namespace lumart::x11
