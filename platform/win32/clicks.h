// Synthetic mouse events through SendInput: each one moves the pointer to its point, in
// absolute coordinates over the whole virtual desktop, and presses or releases its button
// there. The process is per-monitor DPI aware, so the point is in physical pixels, as window
// rectangles and hook coordinates are. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::win32 {

class Win32MouseEvent final : public SyntheticEvent {
public:
    Win32MouseEvent(EventType type, Point location, MouseButton button)
        : type(type), location(location), button(button) {}
    EventType type;
    Point location;
    MouseButton button;
};

// The value SendInput reads as `pixel` on an axis that starts at `origin` and is `extent`
// pixels long: the normalised 0...65535 scale maps back with floor(value * extent / 65536).
long normalisedCoordinate(long pixel, long origin, long extent);

void postMouseEvent(const Win32MouseEvent& event);

}  // namespace lumart::win32
