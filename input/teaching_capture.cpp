// The left-mouse-down branch of the handler: while a teaching is pending, the next click
// anywhere records where it fell in the clicked window. The click always goes on to the
// application, so the button being taught is pressed by that same click.
#include <algorithm>
#include <string>

#include "app/app_delegate.h"

namespace lumart {

namespace {

constexpr double kMissSeconds = 2.0;
constexpr double kSavedSeconds = 1.8;

double clampFraction(double value) {
    if (value <= 0) value = 0;
    if (value > 1) value = 1;
    return value;
}

}  // namespace

Event* AppDelegate::captureTaughtClick(Event* event) {
    if (!teachingAction) return event;
    const LearnedAction action = *teachingAction;
    const Point location = event->location;

    const auto targets = windowTargets();
    const auto hit = std::find_if(targets.begin(), targets.end(), [&](const WindowTarget& t) {
        return rectContainsPoint(t.frame, location);
    });
    if (hit == targets.end()) {
        teachingAction.reset();
        hud.show("Pencere bulunamadı; yeniden deneyin", kMissSeconds);
        return event;
    }

    const Rect& frame = hit->frame;
    const RelativePoint point{clampFraction((location.x - rectMinX(frame)) / rectWidth(frame)),
                              clampFraction((location.y - rectMinY(frame)) / rectHeight(frame))};

    AppProfile profile;
    if (auto it = store.profiles.find(hit->bundleIdentifier); it != store.profiles.end()) {
        profile = it->second;
        profile.appName = hit->appName;
    } else {
        profile = AppProfile{hit->bundleIdentifier, hit->appName, std::nullopt, std::nullopt};
    }
    (action == LearnedAction::previous ? profile.previous : profile.next) = point;
    store.profiles.insert_or_assign(hit->bundleIdentifier, std::move(profile));
    store.save();

    teachingAction.reset();
    hud.show(hit->appName + " için " + (action == LearnedAction::previous ? "←" : "→") +
                 " kaydedildi",
             kSavedSeconds);
    return event;
}

}  // namespace lumart
