// Which on-screen windows count as targets, what each record holds, and how much asking costs:
// the window filter of input/ over the simulated desktop's window list and workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "input/window_targets.h"
#include "platform/sim/sim_desktop.h"

namespace lumart {

namespace {

constexpr ProcessID kOwnPID = 4242;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

WindowInfo window(std::optional<ProcessID> pid, std::optional<Rect> bounds,
                  std::optional<std::int64_t> layer = 0,
                  std::optional<std::string> ownerName = std::nullopt) {
    return WindowInfo{pid, layer, bounds, std::move(ownerName)};
}

RunningApplication application(ProcessID pid, std::optional<std::string> bundle,
                               std::optional<std::string> name) {
    return RunningApplication{pid, std::move(bundle), std::move(name)};
}

// The agent itself, a reader, a notes application and a process without a bundle identifier;
// no windows until a test adds them.
class WindowTargetsTest : public ::testing::Test {
protected:
    WindowTargetsTest() {
        desktop.ownPID = kOwnPID;
        desktop.addApplication(application(kOwnPID, "com.lumart.yon", "Lumart Yön"));
        desktop.addApplication(application(501, "com.example.reader", "Okur"));
        desktop.addApplication(application(600, "com.example.notes", "Notlar"));
        desktop.addApplication(application(700, std::nullopt, "daemon"));
        desktop.resetCounters();
    }

    std::vector<WindowTarget> targets() { return windowTargets(desktop, desktop); }
    std::optional<WindowTarget> frontmost() { return frontmostWindowTarget(desktop, desktop); }

    sim::SimDesktop desktop;
};

}  // namespace

// Each row is a desktop with one window. `lookups` tells whether the window got as far as the
// running-application test: the owner, layer and bounds tests come first and cost nothing, the
// application, bundle and size tests come after the lookup.
TEST_F(WindowTargetsTest, EachTestDropsOnlyItsWindow) {
    struct Case {
        const char* name;
        WindowInfo window;
        bool listed;
        int lookups;
    };
    const std::vector<Case> cases = {
        {"eligible", window(501, Rect{0, 0, 251, 181}), true, 1},
        {"own process, large", window(kOwnPID, Rect{0, 0, 1200, 900}), false, 0},
        {"no owner pid", window(std::nullopt, Rect{0, 0, 800, 600}), false, 0},
        {"floating layer 3", window(501, Rect{0, 0, 800, 600}, 3), false, 0},
        {"menu layer 24", window(501, Rect{0, 0, 800, 600}, 24), false, 0},
        {"layer -1", window(501, Rect{0, 0, 800, 600}, -1), false, 0},
        {"no layer", window(501, Rect{0, 0, 800, 600}, std::nullopt), false, 0},
        // A bounds dictionary without "Height", or with "X" as text, reaches the core as no
        // bounds at all.
        {"no bounds", window(501, std::nullopt), false, 0},
        {"no running application", window(999, Rect{0, 0, 800, 600}), false, 1},
        {"no bundle identifier", window(700, Rect{0, 0, 800, 600}), false, 1},
        {"250 wide", window(501, Rect{0, 0, 250, 500}), false, 1},
        {"180 high", window(501, Rect{0, 0, 500, 180}), false, 1},
        {"250 x 180", window(501, Rect{0, 0, 250, 180}), false, 1},
        {"just over 250 wide", window(501, Rect{0, 0, 250.5, 600}), true, 1},
        {"just over 180 high", window(501, Rect{0, 0, 800, 180.5}), true, 1},
        {"just over in both", window(501, Rect{0, 0, 250.5, 180.5}), true, 1},
        {"NaN width", window(501, Rect{0, 0, kNaN, 600}), false, 1},
        {"NaN height", window(501, Rect{0, 0, 800, kNaN}), false, 1},
        {"200 x 400 palette", window(501, Rect{0, 0, 200, 400}), false, 1},
        // Width and height are magnitudes: a frame given with a negative size still counts
        // by its extent, and is kept exactly as given.
        {"negative width", window(501, Rect{900, 200, -800, 600}), true, 1},
        {"negative height, too short", window(501, Rect{0, 800, 800, -180}), false, 1},
        {"negative width and height", window(501, Rect{900, 700, -800, -600}), true, 1},
        // A window on a display left of or above the main one, at fractional points.
        {"negative origin", window(501, Rect{-1440.5, -300.25, 1024, 768}), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.windows = {c.window};
        desktop.resetCounters();
        const auto list = targets();
        EXPECT_EQ(desktop.counters.runningApplicationLookups, c.lookups);
        if (!c.listed) {
            EXPECT_TRUE(list.empty());
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0], (WindowTarget{501, "com.example.reader", "Okur", *c.window.bounds}));
    }
}

TEST_F(WindowTargetsTest, NameFallsBackFromLocalizedNameToOwnerNameToLumart) {
    struct Case {
        const char* name;
        std::optional<std::string> localizedName;
        std::optional<std::string> ownerName;  // absent: missing, or not text
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"localized name wins", "Okur", "okur-helper", "Okur"},
        {"owner name without a localized name", std::nullopt, "okur-helper", "okur-helper"},
        {"neither", std::nullopt, std::nullopt, "Lumart"},
        {"empty localized name is kept", "", "okur-helper", ""},
        {"empty owner name is kept", std::nullopt, "", ""},
        {"Turkish letters kept byte for byte", "Kitaplık İşçisi", std::nullopt, "Kitaplık İşçisi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.applications = {application(800, "com.example.named", c.localizedName)};
        desktop.windows = {window(800, Rect{10, 20, 640, 480}, 0, c.ownerName)};
        const auto list = targets();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].appName, c.expected);
        EXPECT_EQ(list[0].bundleIdentifier, "com.example.named");
        EXPECT_EQ(list[0].pid, 800);
    }
}

// A mixed desktop, front to back: dropped windows leave the rest listed in their order, and an
// application with several eligible windows gets one record each, the front one first.
TEST_F(WindowTargetsTest, ListKeepsWindowOrderAndSkipsOnlyDroppedWindows) {
    const Rect readerFront{100, 200, 800, 600};
    const Rect notes{50, 60, 500, 400};
    const Rect readerBack{300, 300, 1000, 700};
    desktop.windows = {
        window(kOwnPID, Rect{536, 56, 440, 72}, 3),  // the agent's own message panel
        window(501, Rect{0, 0, 200, 400}),           // a palette: too narrow
        window(501, readerFront),
        window(600, std::nullopt),  // unreadable bounds
        window(600, notes),
        window(700, Rect{0, 0, 900, 900}),  // no bundle identifier
        window(kOwnPID, Rect{0, 0, 900, 900}),
        window(501, readerBack),
        window(600, Rect{0, 0, 900, 900}, 8),
    };
    const std::vector<WindowTarget> expected = {
        {501, "com.example.reader", "Okur", readerFront},
        {600, "com.example.notes", "Notlar", notes},
        {501, "com.example.reader", "Okur", readerBack},
    };
    EXPECT_EQ(targets(), expected);
}

// A window that is minimised or on another desktop, and a desktop element, are never targets,
// even when, as here, nothing else about them would drop them.
TEST_F(WindowTargetsTest, OnlyOnScreenWindowsWithoutDesktopElementsAreTargets) {
    struct Case {
        const char* name;
        bool onScreen;
        bool desktopElement;
    };
    const std::vector<Case> cases = {
        {"minimised or on another desktop", false, false},
        {"a desktop element", true, true},
    };
    const Rect shown{100, 200, 800, 600};
    desktop.frontmostPID = 501;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimWindow unseen = window(501, Rect{0, 0, 1200, 900});
        unseen.onScreen = c.onScreen;
        unseen.desktopElement = c.desktopElement;
        desktop.windows = {unseen, window(501, shown)};
        desktop.clearRecords();

        const WindowTarget expected{501, "com.example.reader", "Okur", shown};
        EXPECT_EQ(targets(), std::vector<WindowTarget>{expected});
        EXPECT_EQ(frontmost(), expected);
    }
}

// The simulated window server itself: windows off screen and desktop elements are left out, and
// the list keeps its front-to-back order.
TEST(SimWindowList, OnlyWindowsOnScreenAndNoDesktopElementsAreListed) {
    sim::SimDesktop desktop;
    sim::SimWindow minimised = window(501, Rect{0, 0, 800, 600});
    minimised.onScreen = false;
    sim::SimWindow backdrop = window(600, Rect{0, 0, 1512, 982});
    backdrop.desktopElement = true;
    desktop.windows = {window(700, Rect{10, 10, 300, 200}), minimised, backdrop,
                       window(800, Rect{20, 20, 300, 200})};
    const auto list = desktop.windowsFrontToBack();
    ASSERT_TRUE(list.has_value());
    std::vector<ProcessID> owners;
    for (const auto& info : *list)
        owners.push_back(info.ownerPID.value_or(-1));
    EXPECT_EQ(owners, (std::vector<ProcessID>{700, 800}));
}

TEST_F(WindowTargetsTest, NoWindowListGivesNothing) {
    desktop.windows = {window(501, Rect{100, 200, 800, 600})};
    desktop.frontmostPID = 501;
    desktop.windowListAvailable = false;
    EXPECT_TRUE(targets().empty());
    EXPECT_EQ(frontmost(), std::nullopt);

    desktop.windowListAvailable = true;
    desktop.windows.clear();
    EXPECT_TRUE(targets().empty());
    EXPECT_EQ(frontmost(), std::nullopt);
}

// One query and one own-pid read per call whatever the list holds; a running-application
// lookup only for the windows that passed the owner, layer and bounds tests.
TEST_F(WindowTargetsTest, OneQueryOnePidReadAndLookupsOnlyForSurvivorsOfTheCheapTests) {
    desktop.windows = {
        window(kOwnPID, Rect{0, 0, 800, 600}),       // owner: no lookup
        window(std::nullopt, Rect{0, 0, 800, 600}),  // owner: no lookup
        window(501, Rect{0, 0, 800, 600}, 3),        // layer: no lookup
        window(501, std::nullopt),                   // bounds: no lookup
        window(999, Rect{0, 0, 800, 600}),           // lookup, no application
        window(700, Rect{0, 0, 800, 600}),           // lookup, no bundle
        window(600, Rect{0, 0, 100, 100}),           // lookup, too small
        window(501, Rect{100, 200, 800, 600}),       // lookup, listed
        window(600, Rect{0, 0, 640, 480}),           // lookup, listed
    };
    EXPECT_EQ(targets().size(), 2u);
    EXPECT_EQ(desktop.counters.windowListQueries, 1);
    EXPECT_EQ(desktop.counters.ownProcessIdentifierReads, 1);
    EXPECT_EQ(desktop.counters.runningApplicationLookups, 5);
    EXPECT_EQ(desktop.counters.frontmostApplicationQueries, 0);
}

// Nothing is remembered between calls: each sees the windows as they are now.
TEST_F(WindowTargetsTest, EachCallSeesTheWindowsAsTheyAreNow) {
    desktop.windows = {window(501, Rect{100, 200, 800, 600})};
    ASSERT_EQ(targets().size(), 1u);

    desktop.windows[0].bounds = Rect{400, 100, 600, 500};
    desktop.windows.push_back(window(600, Rect{0, 0, 300, 200}));
    const std::vector<WindowTarget> expected = {
        {501, "com.example.reader", "Okur", Rect{400, 100, 600, 500}},
        {600, "com.example.notes", "Notlar", Rect{0, 0, 300, 200}},
    };
    EXPECT_EQ(targets(), expected);

    desktop.windows.clear();
    EXPECT_TRUE(targets().empty());
    EXPECT_EQ(desktop.counters.windowListQueries, 3);
}

TEST_F(WindowTargetsTest, FrontmostWithoutFrontmostApplicationIsNoneAndAsksNoWindowList) {
    desktop.windows = {window(501, Rect{100, 200, 800, 600})};
    struct Case {
        const char* name;
        std::optional<ProcessID> frontmostPID;
    };
    // The second row: the workspace names a process it gives no application for.
    const std::vector<Case> cases = {{"none frontmost", std::nullopt},
                                     {"frontmost not running", 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.frontmostPID = c.frontmostPID;
        desktop.resetCounters();
        EXPECT_EQ(frontmost(), std::nullopt);
        EXPECT_EQ(desktop.counters.frontmostApplicationQueries, 1);
        EXPECT_EQ(desktop.counters.windowListQueries, 0);
        EXPECT_EQ(desktop.counters.ownProcessIdentifierReads, 0);
        EXPECT_EQ(desktop.counters.runningApplicationLookups, 0);
    }
}

// The frontmost application's own front eligible window, known by that application's bundle
// identifier and name: the walk needs no running-application lookup at all.
TEST_F(WindowTargetsTest, FrontmostPicksTheFrontEligibleWindowOfTheFrontmostApplication) {
    const Rect readerMain{100, 200, 800, 600};
    const Rect readerSecond{150, 250, 700, 500};
    const Rect notes{0, 0, 900, 700};
    struct Case {
        const char* name;
        std::vector<sim::SimWindow> windows;
        std::optional<Rect> expected;  // the reader's window given, if any
    };
    const std::vector<Case> cases = {
        {"front of two eligible windows",
         {window(501, readerMain), window(501, readerSecond)},
         readerMain},
        {"another application's window in front is not the frontmost's",
         {window(600, notes), window(501, readerSecond), window(501, readerMain)},
         readerSecond},
        {"a 200 x 400 palette in front is passed over",
         {window(501, Rect{20, 30, 200, 400}), window(501, readerMain)},
         readerMain},
        {"a large floating window in front is passed over",
         {window(501, Rect{0, 0, 1000, 800}, 3), window(501, readerMain)},
         readerMain},
        {"only ineligible windows, though others have eligible ones",
         {window(600, notes), window(501, Rect{0, 0, 200, 400}),
          window(501, Rect{0, 0, 800, 600}, 3), window(501, std::nullopt),
          window(600, Rect{0, 0, 640, 480})},
         std::nullopt},
        {"no windows of its own", {window(600, notes)}, std::nullopt},
    };
    desktop.frontmostPID = 501;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.windows = c.windows;
        desktop.resetCounters();
        const auto target = frontmost();
        if (!c.expected) {
            EXPECT_EQ(target, std::nullopt);
        } else {
            EXPECT_EQ(target, (WindowTarget{501, "com.example.reader", "Okur", *c.expected}));
        }
        EXPECT_EQ(desktop.counters.windowListQueries, 1);
        EXPECT_EQ(desktop.counters.ownProcessIdentifierReads, 1);
        EXPECT_EQ(desktop.counters.runningApplicationLookups, 0);
    }
}

TEST_F(WindowTargetsTest, FrontmostIsNoneWhenTheAgentItselfIsFrontmost) {
    desktop.windows = {window(kOwnPID, Rect{100, 100, 800, 600}),
                       window(501, Rect{100, 200, 800, 600})};
    desktop.frontmostPID = kOwnPID;
    EXPECT_EQ(frontmost(), std::nullopt);
}

}  // namespace lumart
