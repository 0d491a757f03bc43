// The rules of input/ that no scenario through the delegate can show, on their own: which frame
// a click falls in, edges included, and the fractions of a point outside its frame. The rest of
// input/ is tested where a user sees it (key_translation_test.cpp, teaching_test.cpp,
// event_tap_test.cpp) and the window filter in window_targets_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "input/teaching_capture.h"

namespace lumart {

// A frame holds its minimum edges and not its maximum ones, so a click on the line where two
// windows meet belongs to one of them only.
TEST(TeachingCaptureUnit, TheFirstFrameContainingTheClickWins) {
    const std::vector<WindowTarget> targets = {
        {1, "front", "Front", {0, 0, 300, 200}},
        {2, "behind", "Behind", {0, 0, 1000, 800}},
    };
    ASSERT_NE(targetAt(targets, {10, 10}), nullptr);
    EXPECT_EQ(targetAt(targets, {10, 10})->bundleIdentifier, "front");
    EXPECT_EQ(targetAt(targets, {0, 0})->bundleIdentifier, "front");      // minimum edges inside
    EXPECT_EQ(targetAt(targets, {300, 10})->bundleIdentifier, "behind");  // maximum edge outside
    EXPECT_EQ(targetAt(targets, {500, 500})->bundleIdentifier, "behind");
    EXPECT_EQ(targetAt(targets, {1000, 10}), nullptr);
    EXPECT_EQ(targetAt({}, {10, 10}), nullptr);
}

// The capture only ever measures a click inside the frame it found; the fractions still stay
// within the frame whatever point they are given.
TEST(TeachingCaptureUnit, ClickOutsideTheFrameGivesFractionsAtItsEdge) {
    struct Case {
        Rect frame;
        Point location;
        RelativePoint point;
    };
    const Case cases[] = {
        {{100, 200, 800, 600}, {50, 900}, {0, 1}},
        {{100, 200, 800, 600}, {1000, -10}, {1, 0}},
        {{900, 800, -800, -600}, {1000, 100}, {1, 0}},  // negative size: from the min corner
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relativePoint(c.frame, c.location), c.point);
    }
}

}  // namespace lumart
