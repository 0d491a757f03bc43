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

// The point a click at `location` teaches in `frame`: its fractions, and beside them the
// frame's size and the click's offset in it. Of `before` (what the same button was taught as
// until now) each axis keeps the teaching at a clearly different extent that this one does not
// replace: the latest one when its extent differs clearly from this one's, else the one it kept
// itself. A frame whose size is not a positive finite number teaches the fractions alone.
RelativePoint taughtPoint(const Rect& frame, Point location,
                          const std::optional<RelativePoint>& before);

// Inserts or updates the target application's profile with `point` for `action` (the profile
// of `site` when one is given, see profileKey()): an existing profile keeps its other point and
// takes the target's current name; a new one holds only `point`.
void putTaughtPoint(ProfileTable& profiles, const WindowTarget& target, LearnedAction action,
                    RelativePoint point, const std::optional<std::string>& site = std::nullopt);

// A click at `location` in `target`'s window taught as `action`: the taught point, built on the
// point the table holds for that button, put in as putTaughtPoint does.
void putTaughtClick(ProfileTable& profiles, const WindowTarget& target, LearnedAction action,
                    Point location, const std::optional<std::string>& site = std::nullopt);

}  // namespace lumart
