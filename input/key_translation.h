// Arrow keys as page turns: which action a key-down asks for, where its click lands on a
// window's frame, and the click itself.
//
// requestedAction runs inside the tap callback for every key-down, while the system holds the
// event: it reads two fields of the event and makes no call across the platform seam, so a key
// that is not an arrow costs next to nothing. postClick runs later, from the main queue.
#pragma once

#include <optional>
#include <vector>

#include "platform/platform.h"
#include "profiles/app_profile.h"
#include "profiles/learned_action.h"

namespace lumart {

// Shift, Control, Option and Command; Caps Lock, numeric pad, help, fn and non-coalesced
// don't count (arrow keys always carry the numeric-pad and fn flags).
inline constexpr EventFlags kModifierMask =
    kFlagShift | kFlagControl | kFlagAlternate | kFlagCommand;

// The action an unmodified LEFT (previous) or RIGHT (next) arrow asks for; nothing for any other
// key or with a modifier held. The gates that need no state.
inline std::optional<LearnedAction> requestedAction(const Event& event) {
    if ((event.flags & kModifierMask) != 0) return std::nullopt;
    switch (event.keyCode) {
        case kKeyLeftArrow:
            return LearnedAction::previous;
        case kKeyRightArrow:
            return LearnedAction::next;
        default:
            return std::nullopt;
    }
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

// Whether a click at `point` lands on a screen: inside one of `monitors` (display space).
// Nothing known of the monitors, or none listed, is no check at all.
bool onAMonitor(const std::optional<std::vector<Rect>>& monitors, Point point);

// A left-button down and then up at `point`, from a fresh event source in the HID-system state,
// posted at the HID tap location. A null source still makes usable events; an event that could
// not be made is not posted.
void postClick(EventServices& events, Point point);

// Moves the pointer to `point` as the mouse would (a mouse-moved event from a fresh HID-system
// source, posted at the HID tap location), so the windows it leaves and enters hear of it.
void postPointerMove(EventServices& events, Point point);

}  // namespace lumart
