// One application's learned button positions.
#pragma once

#include <optional>
#include <string>

namespace lumart {

// A position inside a window: fractions of the frame's width and height from its top-left
// corner (y grows downward). Taught points lie in 0...1; loaded ones keep whatever was stored.
struct RelativePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const RelativePoint&, const RelativePoint&) = default;
};

struct AppProfile {
    std::string bundleIdentifier;
    std::string appName;  // the name at the last teaching; stored, never looked up
    std::optional<RelativePoint> previous;
    std::optional<RelativePoint> next;
    friend bool operator==(const AppProfile&, const AppProfile&) = default;
};

}  // namespace lumart
