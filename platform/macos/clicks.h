// The synthetic input the macOS backend posts through Quartz: the left click that replaces an
// arrow, and the mouse-moved event that puts the pointer back; and where the pointer is. Plain
// C++. Main thread only.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace lumart::macos {

// Moves the pointer to `point` (display space), then presses and releases the left button there,
// each a single click (kClickSequence of mac_values.h). Every event is made before any is
// posted, and they are posted one after the other; one that cannot be made is not posted.
void postLeftClick(Point point);

// Moves the pointer to `point` with a mouse-moved event, as the user's mouse would: the windows
// it leaves and enters hear of it. Not CGWarpMouseCursorPosition, which tells no window and holds
// the user's own mouse still for a moment.
void postPointerMove(Point point);

// The pointer's location now, in display space, or nothing when Quartz gives no event to read it
// from.
std::optional<Point> pointerLocation();

}  // namespace lumart::macos
