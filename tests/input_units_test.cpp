// The rules of input/ that no scenario through the delegate can show, on their own: which window
// a click lands on, edges, layers and click-through windows included, and the fractions of a
// point outside its frame. The rest of
// input/ is tested where a user sees it (key_translation_test.cpp, teaching_test.cpp,
// event_tap_test.cpp) and the window filter in window_targets_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/teaching_capture.h"
#include "input/window_targets.h"
#include "platform/sim/sim_desktop.h"

namespace lumart {

namespace {

// A desktop holding the agent itself (pid 4242), a reader, a notes application and a process
// without a bundle identifier; no windows until a test adds them.
struct Desktop {
    Desktop() {
        sim.ownPID = 4242;
        sim.applications = {{4242, "com.lumart.yon", "Lumart Yön"},
                            {501, "com.example.reader", "Okur"},
                            {600, "com.example.notes", std::nullopt},
                            {700, std::nullopt, "daemon"}};
    }
    sim::SimDesktop sim;
};

}  // namespace

// A click is credited to the window it lands on: the front one under it that takes clicks.
// A dock, a panel, a menu or a floating window there takes the click itself: nothing is
// credited. An ordinary window there that is no target (too small, the agent's own, without an
// owner or a bundle identifier) is passed over for the first target beneath it. A frame holds
// its minimum edges and not its maximum ones, so a click on the line where two windows meet
// belongs to one of them only.
TEST(WindowTargetAtUnit, TheWindowTheClickLandsOnDecides) {
    struct Case {
        const char* name;
        std::vector<WindowInfo> windows;  // front to back
        Point click;
        std::optional<std::string> taught;
        int lookups;  // running-application lookups
    };
    const Rect reader{0, 0, 1000, 800};
    const WindowInfo readerWindow{501, 0, reader, std::nullopt};
    const Rect strip{0, 700, 1000, 100};  // over the reader's bottom edge
    const Rect palette{0, 0, 200, 400};   // too small to be a target
    WindowInfo ownPanel{4242, 3, Rect{280, 26, 440, 72}, std::nullopt};
    ownPanel.letsClicksThrough = true;
    WindowInfo overlay{600, 25, reader, std::nullopt};
    overlay.letsClicksThrough = true;
    const std::vector<Case> cases = {
        {"a window alone", {readerWindow}, {10, 10}, "com.example.reader", 1},
        {"the front one of two",
         {{600, 0, Rect{0, 0, 300, 200}, std::nullopt}, readerWindow},
         {0, 0},
         "com.example.notes",
         1},
        {"past the front one's maximum edge",
         {{600, 0, Rect{0, 0, 300, 200}, std::nullopt}, readerWindow},
         {300, 10},
         "com.example.reader",
         1},
        {"a dock over the reader",
         {{600, 20, strip, std::nullopt}, readerWindow},
         {500, 750},
         std::nullopt,
         0},
        {"beside the dock",
         {{600, 20, strip, std::nullopt}, readerWindow},
         {500, 650},
         "com.example.reader",
         1},
        {"a menu over the reader",
         {{501, 101, strip, std::nullopt}, readerWindow},
         {500, 750},
         std::nullopt,
         0},
        {"a window of unknown layer over the reader",
         {{600, std::nullopt, strip, std::nullopt}, readerWindow},
         {500, 750},
         std::nullopt,
         0},
        {"the agent's own panel, which lets clicks through",
         {ownPanel, readerWindow},
         {500, 50},
         "com.example.reader",
         1},
        {"another application's click-through overlay",
         {overlay, readerWindow},
         {500, 50},
         "com.example.reader",
         1},
        {"a window of the agent's own that takes clicks is passed over",
         {{4242, 0, Rect{0, 0, 400, 300}, std::nullopt}, readerWindow},
         {10, 10},
         "com.example.reader",
         1},
        {"a window without an owner is passed over",
         {{std::nullopt, 0, strip, std::nullopt}, readerWindow},
         {500, 750},
         "com.example.reader",
         1},
        {"a window without a bundle identifier is passed over",
         {{700, 0, strip, std::nullopt}, readerWindow},
         {500, 750},
         "com.example.reader",
         2},
        {"the reader's small palette in front of it is passed over",
         {{501, 0, palette, std::nullopt}, readerWindow},
         {10, 10},
         "com.example.reader",
         2},
        {"a small palette over a floating window, which takes the click",
         {{501, 0, palette, std::nullopt}, {600, 3, reader, std::nullopt}, readerWindow},
         {10, 10},
         std::nullopt,
         1},
        {"a small palette over a dock",
         {{501, 0, Rect{0, 650, 200, 150}, std::nullopt},
          {600, 20, strip, std::nullopt},
          readerWindow},
         {100, 750},
         std::nullopt,
         1},
        {"a small palette over the desktop",
         {{501, 0, palette, std::nullopt}},
         {10, 10},
         std::nullopt,
         1},
        {"a window whose place is unknown",
         {{600, 20, std::nullopt, std::nullopt}, readerWindow},
         {500, 750},
         "com.example.reader",
         1},
        {"the desktop", {readerWindow}, {1200, 10}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        desktop.sim.windows.assign(c.windows.begin(), c.windows.end());
        const auto target = windowTargetAt(desktop.sim, desktop.sim, c.click);
        ASSERT_EQ(target.has_value(), c.taught.has_value());
        if (target) {
            EXPECT_EQ(target->bundleIdentifier, *c.taught);
        }
        EXPECT_EQ(desktop.sim.counters.windowListQueries, 1);
        EXPECT_EQ(desktop.sim.counters.runningApplicationLookups, c.lookups);
    }
    Desktop noList;
    noList.sim.windowListAvailable = false;
    EXPECT_EQ(windowTargetAt(noList.sim, noList.sim, {10, 10}), std::nullopt);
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
