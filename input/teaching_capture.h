// Teaching by demonstration: the click as fractions of the clicked window's frame, and the
// profile table with the taught point put in. Pure functions over values; finding the clicked
// window (input/window_targets.h), the pending action, the store and the messages belong to the
// caller.
#pragma once

#include <optional>
#include <vector>

#include "input/window_target.h"
#include "platform/platform.h"
#include "profiles/learned_action.h"
#include "profiles/profile_store.h"

namespace lumart {

// `location` as fractions of `frame` from its top-left corner, each clamped to 0...1.
RelativePoint relativePoint(const Rect& frame, Point location);

// Inserts or updates the target application's profile with `point` for `action`: an existing
// profile keeps its other point and takes the target's current name; a new one holds only
// `point`.
void putTaughtPoint(ProfileTable& profiles, const WindowTarget& target, LearnedAction action,
                    RelativePoint point);

}  // namespace lumart
