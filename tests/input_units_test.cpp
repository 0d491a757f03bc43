// The rules of input/ on their own, without a delegate, a HUD or a menu: each unit gets only
// the services it takes, here the simulated desktop's.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "input/event_tap.h"
#include "input/key_translation.h"
#include "input/teaching_capture.h"
#include "input/window_targets.h"
#include "platform/sim/sim_desktop.h"

namespace lumart {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

TEST(WindowTargetsUnit, FiltersEachWindowByOwnerLayerBundleAndSize) {
    struct Case {
        const char* name;
        WindowInfo window;
        bool listed;
    };
    const Rect big{10, 20, 800, 600};
    const std::vector<Case> cases = {
        {"eligible", {501, 0, big, std::nullopt}, true},
        {"the agent's own window", {4242, 0, big, std::nullopt}, false},
        {"no owner", {std::nullopt, 0, big, std::nullopt}, false},
        {"no layer", {501, std::nullopt, big, std::nullopt}, false},
        {"a floating layer", {501, 3, big, std::nullopt}, false},
        {"no bounds", {501, 0, std::nullopt, std::nullopt}, false},
        {"no running application", {999, 0, big, std::nullopt}, false},
        {"no bundle identifier", {700, 0, big, std::nullopt}, false},
        {"exactly 250 wide", {501, 0, Rect{0, 0, 250, 600}, std::nullopt}, false},
        {"just over 250 wide", {501, 0, Rect{0, 0, 250.5, 600}, std::nullopt}, true},
        {"exactly 180 high", {501, 0, Rect{0, 0, 800, 180}, std::nullopt}, false},
        {"just over 180 high", {501, 0, Rect{0, 0, 800, 180.5}, std::nullopt}, true},
        {"negative size counts by magnitude",
         {501, 0, Rect{900, 700, -800, -600}, std::nullopt},
         true},
        {"NaN width", {501, 0, Rect{0, 0, kNaN, 600}, std::nullopt}, false},
        {"NaN height", {501, 0, Rect{0, 0, 800, kNaN}, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        desktop.sim.windows = {c.window};
        const auto targets = windowTargets(desktop.sim, desktop.sim);
        ASSERT_EQ(targets.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(targets[0].frame, *c.window.bounds);
        }
    }
}

TEST(WindowTargetsUnit, NamesComeFromTheApplicationThenTheWindowThenAFallback) {
    Desktop desktop;
    desktop.sim.windows = {WindowInfo{501, 0, Rect{0, 0, 800, 600}, "okur-window"},
                           WindowInfo{600, 0, Rect{0, 0, 800, 600}, "Notes window"},
                           WindowInfo{600, 0, Rect{0, 0, 800, 600}, std::nullopt}};
    const auto targets = windowTargets(desktop.sim, desktop.sim);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], (WindowTarget{501, "com.example.reader", "Okur", {0, 0, 800, 600}}));
    EXPECT_EQ(targets[1].appName, "Notes window");
    EXPECT_EQ(targets[2].appName, "Lumart");
}

TEST(WindowTargetsUnit, FrontmostTargetIsTheFrontApplicationsFirstEligibleWindow) {
    Desktop desktop;
    desktop.sim.windows = {WindowInfo{600, 0, Rect{0, 0, 800, 600}, std::nullopt},
                           WindowInfo{501, 0, Rect{0, 0, 100, 100}, std::nullopt},  // too small
                           WindowInfo{501, 0, Rect{5, 6, 700, 500}, std::nullopt},
                           WindowInfo{501, 0, Rect{7, 8, 900, 700}, std::nullopt}};
    EXPECT_FALSE(frontmostWindowTarget(desktop.sim, desktop.sim));  // nothing in front

    desktop.sim.frontmostPID = 501;
    desktop.sim.resetCounters();
    const auto target = frontmostWindowTarget(desktop.sim, desktop.sim);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->frame, (Rect{5, 6, 700, 500}));
    // The notes window costs no lookup; the walk stops at the first match.
    EXPECT_EQ(desktop.sim.counters.runningApplicationLookups, 2);
    EXPECT_EQ(desktop.sim.counters.windowListQueries, 1);

    desktop.sim.frontmostPID = 700;  // in front, but without an eligible window
    EXPECT_FALSE(frontmostWindowTarget(desktop.sim, desktop.sim));
}

TEST(KeyTranslationUnit, OnlyUnmodifiedArrowsAskForAnAction) {
    struct Case {
        KeyCode key;
        EventFlags flags;
        std::optional<LearnedAction> action;
    };
    const Case cases[] = {
        {kKeyLeftArrow, 0, LearnedAction::previous},
        {kKeyRightArrow, 0, LearnedAction::next},
        {kKeyRightArrow, kFlagNumericPad | kFlagSecondaryFn | kFlagAlphaShift | kFlagNonCoalesced,
         LearnedAction::next},
        {kKeyRightArrow, kFlagShift, std::nullopt},
        {kKeyLeftArrow, kFlagControl, std::nullopt},
        {kKeyLeftArrow, kFlagAlternate, std::nullopt},
        {kKeyRightArrow, kFlagCommand, std::nullopt},
        {125, 0, std::nullopt},  // down arrow
        {126, 0, std::nullopt},  // up arrow
        {0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " flags 0x" << std::hex << c.flags);
        Event event{kEventKeyDown, c.flags, c.key, {}};
        EXPECT_EQ(requestedAction(event), c.action);
    }
}

TEST(KeyTranslationUnit, MapsAStoredPointOntoTheCurrentFrame) {
    struct Case {
        Rect frame;
        RelativePoint point;
        Point click;
    };
    const Case cases[] = {
        {{100, 200, 800, 600}, {0.5, 0.5}, {500, 500}},
        {{100, 200, 800, 600}, {0, 0}, {100, 200}},
        {{100, 200, 800, 600}, {1, 1}, {900, 800}},
        {{-300, 50, 400, 300}, {0.25, 0.1}, {-200, 80}},    // a window on a screen to the left
        {{900, 800, -800, -600}, {0.25, 0.5}, {300, 500}},  // negative size: from the min corner
        {{100, 200, 800, 600}, {1.5, -0.5}, {1300, -100}},  // loaded points are not clamped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clickPoint(c.frame, c.point), c.click);
    }
}

TEST(KeyTranslationUnit, PostsDownThenUpAtThePointFromAFreshHidSource) {
    sim::SimDesktop desktop;
    postClick(desktop, {12.5, 40});
    postClick(desktop, {1, 2});
    const auto& posted = desktop.postedEvents();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].type, kEventLeftMouseDown);
    EXPECT_EQ(posted[1].type, kEventLeftMouseUp);
    for (const auto& e : posted) {
        EXPECT_EQ(e.tapLocation, EventTapLocation::hid);
        EXPECT_EQ(e.sourceState, EventSourceState::hidSystem);
        EXPECT_EQ(e.button, MouseButton::left);
    }
    EXPECT_EQ(posted[1].location, (Point{12.5, 40}));
    EXPECT_EQ(posted[0].sourceSerial, posted[1].sourceSerial);
    EXPECT_NE(posted[1].sourceSerial, posted[2].sourceSerial);
    EXPECT_EQ(desktop.pointerLocation(), (Point{1, 2}));

    desktop.clearRecords();
    desktop.eventSourceCreationSucceeds = false;
    postClick(desktop, {3, 4});
    EXPECT_EQ(desktop.postedEvents().size(), 2u);  // a null source still clicks
}

TEST(KeyTranslationUnit, MovesThePointerWithAMouseMovedEventFromAFreshHidSource) {
    sim::SimDesktop desktop;
    postPointerMove(desktop, {700, 650});
    ASSERT_EQ(desktop.postedEvents().size(), 1u);
    const auto& move = desktop.postedEvents()[0];
    EXPECT_EQ(move.type, kEventMouseMoved);
    EXPECT_EQ(move.location, (Point{700, 650}));
    EXPECT_EQ(move.tapLocation, EventTapLocation::hid);
    EXPECT_EQ(move.sourceState, EventSourceState::hidSystem);
    EXPECT_EQ(desktop.pointerLocation(), (Point{700, 650}));
}

TEST(WindowTargetAtUnit, TheWindowTheClickLandsOnDecidesAlone) {
    struct Case {
        const char* name;
        std::vector<WindowInfo> windows;  // front to back
        Point click;
        std::optional<std::string> taught;
    };
    const Rect reader{0, 0, 1000, 800};
    const WindowInfo readerWindow{501, 0, reader, std::nullopt};
    const Rect strip{0, 700, 1000, 100};  // over the reader's bottom edge
    WindowInfo ownPanel{4242, 3, Rect{280, 26, 440, 72}, std::nullopt};
    ownPanel.letsClicksThrough = true;
    WindowInfo overlay{600, 25, reader, std::nullopt};
    overlay.letsClicksThrough = true;
    const std::vector<Case> cases = {
        {"a window alone", {readerWindow}, {10, 10}, "com.example.reader"},
        {"the front one of two",
         {{600, 0, Rect{0, 0, 300, 200}, std::nullopt}, readerWindow},
         {0, 0},
         "com.example.notes"},
        {"past the front one's maximum edge",
         {{600, 0, Rect{0, 0, 300, 200}, std::nullopt}, readerWindow},
         {300, 10},
         "com.example.reader"},
        {"a dock over the reader",
         {{600, 20, strip, std::nullopt}, readerWindow},
         {500, 750},
         std::nullopt},
        {"beside the dock",
         {{600, 20, strip, std::nullopt}, readerWindow},
         {500, 650},
         "com.example.reader"},
        {"a menu over the reader",
         {{501, 101, strip, std::nullopt}, readerWindow},
         {500, 750},
         std::nullopt},
        {"the agent's own panel, which lets clicks through",
         {ownPanel, readerWindow},
         {500, 50},
         "com.example.reader"},
        {"another application's click-through overlay",
         {overlay, readerWindow},
         {500, 50},
         "com.example.reader"},
        {"a window of the agent's own that takes clicks",
         {{4242, 0, Rect{0, 0, 400, 300}, std::nullopt}, readerWindow},
         {10, 10},
         std::nullopt},
        {"a window without an owner",
         {{std::nullopt, 0, strip, std::nullopt}, readerWindow},
         {500, 750},
         std::nullopt},
        {"a palette too small to be a target",
         {{501, 0, Rect{0, 0, 200, 400}, std::nullopt}, readerWindow},
         {10, 10},
         std::nullopt},
        {"a window whose place is unknown",
         {{600, 20, std::nullopt, std::nullopt}, readerWindow},
         {500, 750},
         "com.example.reader"},
        {"the desktop", {readerWindow}, {1200, 10}, std::nullopt},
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
        EXPECT_LE(desktop.sim.counters.runningApplicationLookups, 1);
    }
    Desktop noList;
    noList.sim.windowListAvailable = false;
    EXPECT_EQ(windowTargetAt(noList.sim, noList.sim, {10, 10}), std::nullopt);
}

TEST(TeachingCaptureUnit, ClickBecomesClampedFractionsOfTheFrame) {
    struct Case {
        Rect frame;
        Point location;
        RelativePoint point;
    };
    const Case cases[] = {
        {{100, 200, 800, 600}, {500, 350}, {0.5, 0.25}},
        {{100, 200, 800, 600}, {100, 200}, {0, 0}},
        {{100, 200, 800, 600}, {50, 900}, {0, 1}},           // clamped
        {{100, 200, 800, 600}, {1000, -10}, {1, 0}},         // clamped
        {{900, 800, -800, -600}, {300, 350}, {0.25, 0.25}},  // negative size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relativePoint(c.frame, c.location), c.point);
    }
}

TEST(TeachingCaptureUnit, PuttingAPointKeepsTheOtherAndRenames) {
    ProfileTable table;
    const WindowTarget reader{501, "com.example.reader", "Okur", {0, 0, 800, 600}};
    putTaughtPoint(table, reader, LearnedAction::next, {0.9, 0.1});
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at("com.example.reader"),
              (AppProfile{"com.example.reader", "Okur", std::nullopt, RelativePoint{0.9, 0.1}}));

    WindowTarget renamed = reader;
    renamed.appName = "Okur 2";
    putTaughtPoint(table, renamed, LearnedAction::previous, {0.1, 0.1});
    putTaughtPoint(table, renamed, LearnedAction::next, {0.8, 0.2});
    EXPECT_EQ(table.at("com.example.reader"),
              (AppProfile{"com.example.reader", "Okur 2", RelativePoint{0.1, 0.1},
                          RelativePoint{0.8, 0.2}}));
}

TEST(EventTapUnit, MakesTapAndSourceTogetherOrNeither) {
    struct Case {
        const char* name;
        bool tapSucceeds;
        bool sourceSucceeds;
        bool made;
    };
    const Case cases[] = {
        {"both", true, true, true},
        {"no tap", false, true, false},
        {"no source", true, false, false},
    };
    int userInfo = 0;
    const EventTapCallback callback = [](EventTapProxy*, EventType, Event* e, void*) { return e; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop desktop;
        desktop.trusted = true;
        desktop.tapCreationSucceeds = c.tapSucceeds;
        desktop.runLoopSourceCreationSucceeds = c.sourceSucceeds;
        auto installed = makeEventTap(desktop, callback, &userInfo);
        EXPECT_EQ(installed.has_value(), c.made);
        EXPECT_EQ(desktop.tapExists(), c.made);
        if (!c.tapSucceeds) {
            EXPECT_TRUE(desktop.taps().empty());
            continue;
        }
        ASSERT_EQ(desktop.taps().size(), 1u);
        const sim::TapRecord& tap = desktop.taps()[0];
        EXPECT_EQ(tap.location, EventTapLocation::session);
        EXPECT_EQ(tap.placement, EventTapPlacement::headInsert);
        EXPECT_EQ(tap.options, EventTapOptions::defaultTap);
        EXPECT_EQ(tap.mask, EventMask{0x402});
        EXPECT_EQ(tap.callback, callback);
        EXPECT_EQ(tap.userInfo, &userInfo);
        EXPECT_EQ(desktop.counters.tapEnables, c.made ? 1 : 0);  // switched on once serviced
        EXPECT_EQ(tap.sourceOnMainRunLoop, c.made);
        EXPECT_EQ(tap.released, !c.made);  // a tap without a source is dropped at once
    }
}

}  // namespace lumart
