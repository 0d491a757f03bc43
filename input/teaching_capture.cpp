#include "input/teaching_capture.h"

#include <utility>

namespace lumart {

namespace {

double clampFraction(double value) {
    if (value <= 0) value = 0;
    if (value > 1) value = 1;
    return value;
}

}  // namespace

RelativePoint relativePoint(const Rect& frame, Point location) {
    return {clampFraction((location.x - rectMinX(frame)) / rectWidth(frame)),
            clampFraction((location.y - rectMinY(frame)) / rectHeight(frame))};
}

void putTaughtPoint(ProfileTable& profiles, const WindowTarget& target, LearnedAction action,
                    RelativePoint point) {
    AppProfile profile;
    if (auto it = profiles.find(target.bundleIdentifier); it != profiles.end()) {
        profile = it->second;
        profile.appName = target.appName;
    } else {
        profile = AppProfile{target.bundleIdentifier, target.appName, std::nullopt, std::nullopt};
    }
    (action == LearnedAction::previous ? profile.previous : profile.next) = point;
    profiles.insert_or_assign(target.bundleIdentifier, std::move(profile));
}

}  // namespace lumart
