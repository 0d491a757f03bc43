#include "input/teaching_capture.h"

#include "input/key_translation.h"

#include <utility>

namespace lumart {

namespace {

double clampFraction(double value) {
    // NaN fails both comparisons and is returned unchanged.
    if (value <= 0) value = 0;
    if (value > 1) value = 1;
    return value;
}

}  // namespace

RelativePoint relativePoint(const Rect& frame, Point location) {
    // With a left edge of 100 and a width of 800, a click at x 300 gives 0.25.
    return {clampFraction((location.x - rectMinX(frame)) / rectWidth(frame)),
            clampFraction((location.y - rectMinY(frame)) / rectHeight(frame))};
}

namespace {

std::optional<AxisTeaching> earlierTeaching(const AxisTeachings& before, double extent) {
    // Teaching again at a similar size keeps the older, distinct extent, so clickPoint still has
    // two to take a slope from.
    if (clearlyDifferentExtents(extent, before.latest.extent)) return before.latest;
    return before.earlier;
}

}  // namespace

RelativePoint taughtPoint(const Rect& frame, Point location,
                          const std::optional<RelativePoint>& before) {
    RelativePoint point = relativePoint(frame, location);
    const double width = rectWidth(frame);
    const double height = rectHeight(frame);
    // Offsets stay unclamped, unlike the fractions.
    PointTeachings taught{{{width, location.x - rectMinX(frame)}, std::nullopt},
                          {{height, location.y - rectMinY(frame)}, std::nullopt}};
    if (before && before->taught) {
        // Each axis decides alone: after a resize in width only, x can take a new earlier teaching
        // while y keeps its own.
        taught.x.earlier = earlierTeaching(before->taught->x, width);
        taught.y.earlier = earlierTeaching(before->taught->y, height);
    }
    point.taught = taught;
    // A frame of no size, or of one the fractions could not be taken from, keeps no teachings.
    if (!teachingsAgree(point)) point.taught.reset();
    return point;
}

void putTaughtPoint(ProfileTable& profiles, const WindowTarget& target, LearnedAction action,
                    RelativePoint point, const std::optional<std::string>& site) {
    const std::string key = profileKey(target.bundleIdentifier, site);
    AppProfile profile;
    if (auto it = profiles.find(key); it != profiles.end()) {
        profile = it->second;
        profile.appName = target.appName;
    } else {
        profile =
            AppProfile{target.bundleIdentifier, target.appName, std::nullopt, std::nullopt, site};
    }
    (action == LearnedAction::previous ? profile.previous : profile.next) = point;
    profiles.insert_or_assign(key, std::move(profile));
}

void putTaughtClick(ProfileTable& profiles, const WindowTarget& target, LearnedAction action,
                    Point location, const std::optional<std::string>& site) {
    std::optional<RelativePoint> before;
    if (auto it = profiles.find(profileKey(target.bundleIdentifier, site)); it != profiles.end()) {
        before = action == LearnedAction::previous ? it->second.previous : it->second.next;
    }
    // Offsets and extents in the units the window's program draws in (key_translation.h).
    putTaughtPoint(
        profiles, target, action,
        taughtPoint(frameInDrawingUnits(target), inDrawingUnits(target, location), before), site);
}

}  // namespace lumart
