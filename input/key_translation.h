// Arrow keys as page turns: which action an arrow asks for, and where its click lands on a
// window's frame.
//
// requestedAction runs for every arrow while the system holds the key: it reads the key's value
// and makes no call across the platform seam, so an arrow with a modifier costs next to nothing.
#pragma once

#include <optional>
#include <vector>

#include "input/window_target.h"
#include "platform/platform.h"
#include "profiles/app_profile.h"
#include "profiles/learned_action.h"

namespace lumart {

// The action an unmodified LEFT (previous) or RIGHT (next) arrow asks for; nothing with Shift,
// Control, Option or Command held. The gate that needs no state.
inline std::optional<LearnedAction> requestedAction(const ArrowKeyDown& key) {
    if (key.modifiers.any()) return std::nullopt;
    return key.arrow == Arrow::left ? LearnedAction::previous : LearnedAction::next;
}

// The display-space point of a stored position on the frame the window has now, so the click
// follows a moved or resized window.
//
// A point without teachings maps by its fractions, unclamped: a stored fraction outside 0...1
// lands outside the window. A taught point follows its button, axis by axis: at the extent it
// was taught in it maps exactly where it was taught; two teachings at clearly different
// extents fix the offset as a straight line in the extent (a button fixed to an edge, to the
// centre, or placed proportionally); with one teaching, or a line no layout gives, the offset
// keeps to the edge or the centre of the third it was taught in. A taught point that lands
// outside the frame gives nothing: the button is not there, and nothing is clicked.
std::optional<Point> clickPoint(const Rect& frame, const RelativePoint& point);

// The same for a target window, in the units its program draws in (WindowTarget::scale): the
// frame is measured in them, the offsets taught in them are laid on it, and the click is given
// back in display space.
std::optional<Point> clickPoint(const WindowTarget& target, const RelativePoint& point);

// The target's frame measured in the units its program draws in, from the same top-left
// corner, and a display-space point inside it in those units; the teaching keeps its offsets so.
Rect frameInDrawingUnits(const WindowTarget& target);
Point inDrawingUnits(const WindowTarget& target, Point location);

// Whether a click at `point` lands on a screen: inside one of `monitors` (display space).
// Nothing known of the monitors, or none listed, is no check at all.
bool onAMonitor(const std::optional<std::vector<Rect>>& monitors, Point point);

}  // namespace lumart
