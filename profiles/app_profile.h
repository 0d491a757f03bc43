// One application's learned button positions.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace lumart {

// One teaching of a point along one axis of its window: the frame's extent then (its width or
// height, in the window list's units) and the click's distance from the frame's minimum edge
// (left or top).
struct AxisTeaching {
    double extent = 0;
    double offset = 0;
    friend bool operator==(const AxisTeaching&, const AxisTeaching&) = default;
};

// Two extents far enough apart (10 % and 40 units) that teachings at them tell how a button
// moves with the window's size, rather than the noise of a frame drawn a few pixels off.
inline bool clearlyDifferentExtents(double a, double b) {
    const double difference = std::fabs(a - b);
    return difference >= 40 && difference >= 0.1 * std::max(a, b);
}

// What is known of a point along one axis: its latest teaching and, when the button was taught
// before at a clearly different extent, the latest such teaching. Two teachings at different
// extents fix where the button sits for every extent; one fixes the edge or centre it keeps to.
struct AxisTeachings {
    AxisTeaching latest;
    std::optional<AxisTeaching> earlier;
    friend bool operator==(const AxisTeachings&, const AxisTeachings&) = default;
};

struct PointTeachings {
    AxisTeachings x;
    AxisTeachings y;
    friend bool operator==(const PointTeachings&, const PointTeachings&) = default;
};

// A position inside a window: fractions of the frame's width and height from its top-left
// corner (y grows downward). Taught points lie in 0...1; loaded ones keep whatever was stored.
// A point the agent taught also keeps where, in which frame size, it was taught (`taught`), so
// that it follows the button when the window is resized; a point stored without that (every
// older table, every hand-written one) maps by its fractions alone.
struct RelativePoint {
    double x = 0;
    double y = 0;
    std::optional<PointTeachings> taught = std::nullopt;
    friend bool operator==(const RelativePoint&, const RelativePoint&) = default;
};

// A profile applies to every window of its application, or, when it has a `site`, only while
// the application (a browser) shows a page of that site; a site's profile then stands in for the
// application's whole, both buttons, and the application's own applies on every other site.
struct AppProfile {
    std::string bundleIdentifier;
    std::string appName;  // the name at the last teaching; stored, never looked up
    std::optional<RelativePoint> previous;
    std::optional<RelativePoint> next;
    std::optional<std::string> site = std::nullopt;  // see profileKey()
    friend bool operator==(const AppProfile&, const AppProfile&) = default;
};

}  // namespace lumart
