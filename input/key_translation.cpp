#include "input/key_translation.h"

namespace lumart {

namespace {

// How far a straight-line fit may lean before it is taken for two teachings of different
// places: a button keeps to an edge (slope 0 or 1), the centre (1/2), or a fraction in between.
constexpr double kLowestSlope = -0.1;
constexpr double kHighestSlope = 1.1;

// The offset from the frame's minimum edge, along one axis of `extent`, of a point taught with
// `teachings`.
double taughtOffset(const AxisTeachings& teachings, double extent) {
    const AxisTeaching& latest = teachings.latest;
    if (extent == latest.extent) return latest.offset;
    if (const auto& earlier = teachings.earlier;
        earlier && clearlyDifferentExtents(latest.extent, earlier->extent)) {
        const double slope = (latest.offset - earlier->offset) / (latest.extent - earlier->extent);
        if (slope >= kLowestSlope && slope <= kHighestSlope) {
            return latest.offset + slope * (extent - latest.extent);
        }
    }
    // Toolbars are packed from an edge or centred: a button in the first third keeps its
    // distance from the near edge, one in the last third from the far edge, one in between
    // from the centre.
    if (latest.offset < latest.extent / 3) return latest.offset;
    if (latest.offset > 2 * latest.extent / 3) return extent - (latest.extent - latest.offset);
    return 0.5 * extent + (latest.offset - 0.5 * latest.extent);
}

}  // namespace

std::optional<Point> clickPoint(const Rect& frame, const RelativePoint& point) {
    if (!point.taught) {
        return Point{rectMinX(frame) + point.x * rectWidth(frame),
                     rectMinY(frame) + point.y * rectHeight(frame)};
    }
    const Point click{rectMinX(frame) + taughtOffset(point.taught->x, rectWidth(frame)),
                      rectMinY(frame) + taughtOffset(point.taught->y, rectHeight(frame))};
    if (!rectContainsPoint(frame, click)) return std::nullopt;
    return click;
}

Rect frameInDrawingUnits(const WindowTarget& target) {
    const Rect& frame = target.frame;
    return Rect{rectMinX(frame), rectMinY(frame), rectWidth(frame) / target.scale,
                rectHeight(frame) / target.scale};
}

Point inDrawingUnits(const WindowTarget& target, Point location) {
    const double x = rectMinX(target.frame);
    const double y = rectMinY(target.frame);
    return Point{x + (location.x - x) / target.scale, y + (location.y - y) / target.scale};
}

std::optional<Point> clickPoint(const WindowTarget& target, const RelativePoint& point) {
    const auto click = clickPoint(frameInDrawingUnits(target), point);
    if (!click) return std::nullopt;
    const double x = rectMinX(target.frame);
    const double y = rectMinY(target.frame);
    return Point{x + (click->x - x) * target.scale, y + (click->y - y) * target.scale};
}

bool onAMonitor(const std::optional<std::vector<Rect>>& monitors, Point point) {
    if (!monitors || monitors->empty()) return true;
    for (const Rect& monitor : *monitors) {
        if (rectContainsPoint(monitor, point)) return true;
    }
    return false;
}

}  // namespace lumart
