// The agent's own input through SendInput: the left click that replaces an arrow and the move
// that puts the pointer back. Each is placed in absolute coordinates over the whole virtual
// desktop. The process is per-monitor DPI aware, so a point is in physical pixels, as window
// rectangles and hook coordinates are. Main thread only, from the main queue: never from
// inside a hook, which must return before Windows' timeout.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace lumart::win32 {

// Carried in dwExtraInfo by every input the agent sends, so that its own hooks know it again
// (the mouse hook of a teaching must not take the agent's click for the user's).
inline constexpr std::uintptr_t kAgentInputMark = 0x4C594F4E;  // "LYON"

// The value SendInput reads as `pixel` on an axis that starts at `origin` and is `extent`
// pixels long: the normalised 0...65535 scale maps back with floor(value * extent / 65536).
long normalisedCoordinate(long pixel, long origin, long extent);

// The left button pressed and released at `point`, the pointer moved there first: one
// SendInput call, so nothing of the user's comes between the halves.
void sendClick(Point point);

// The pointer moved to `point` with no button, as a mouse moves it.
void sendPointerMove(Point point);

}  // namespace lumart::win32
