// Arrow keys pressed in the reader, as the tap delivers them: which pass, which are swallowed,
// where the click that replaces them lands, how it is posted and how much work a key costs.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

using sim::Delivery;

// Both buttons taught: previous at the left edge, next at the right edge, half way down.
const ProfilePoints kBothPoints{RelativePoint{0.1, 0.5}, RelativePoint{0.9, 0.5}};
constexpr Point kPreviousClick{180, 500};  // (100 + 0.1 * 800, 200 + 0.5 * 600)
constexpr Point kNextClick{820, 500};      // (100 + 0.9 * 800, 200 + 0.5 * 600)

// The reader frontmost with the stored profile, the agent launched and trusted.
class KeyTranslationTest : public ::testing::Test {
protected:
    void launchWith(const ProfilePoints& profile) {
        agent.launchReader(profile);
        ASSERT_TRUE(agent.desktop.tapEnabled());
        agent.desktop.clearRecords();
        agent.desktop.resetCounters();
    }

    void expectOneClickAt(Point point) { testing::expectOneClickAt(agent.desktop, point); }
    void expectNothingPosted() { testing::expectNothingPosted(agent.desktop); }

    SimAgent agent;
};

}  // namespace

// Only Shift, Control, Option and Command stop a translation; every other flag bit is ignored.
TEST_F(KeyTranslationTest, ModifierFlagsDecideAloneWhetherAnArrowIsTranslated) {
    launchWith(kBothPoints);
    struct Case {
        const char* name;
        EventFlags flags;
        bool translated;
    };
    const std::vector<Case> cases = {
        {"no flags", 0, true},
        {"Shift", 0x20000, false},
        {"Control", 0x40000, false},
        {"Option", 0x80000, false},
        {"Command", 0x100000, false},
        {"Shift + Command", 0x120000, false},
        {"Control + Option", 0xC0000, false},
        {"all four", 0x1E0000, false},
        {"Caps Lock + Shift", 0x30000, false},
        {"fn + Command", 0x900000, false},
        {"Caps Lock", 0x10000, true},
        {"numeric pad", 0x200000, true},
        {"help", 0x400000, true},
        {"secondary fn", 0x800000, true},
        {"non-coalesced", 0x100, true},
        // What the arrow keys really carry: numeric pad and fn.
        {"numeric pad + fn", 0xA00000, true},
        {"every ignored bit at once", 0xE10100, true},
        // Bits above and below the modifier byte that no key sets.
        {"device-dependent low bits", 0xFF, true},
        {"high bits", 0xFF000000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const KeyCode key : {kKeyLeftArrow, kKeyRightArrow}) {
            SCOPED_TRACE(key);
            if (c.translated) {
                expectArrowClicks(agent.desktop, key,
                                  key == kKeyLeftArrow ? kPreviousClick : kNextClick, c.flags);
            } else {
                expectArrowPasses(agent.desktop, key, c.flags);
            }
        }
    }
}

TEST_F(KeyTranslationTest, OtherKeysPassWithoutAnyPlatformCall) {
    launchWith(kBothPoints);
    // Down and up arrows, space, return, escape, letters, the key codes beside 123 and 124.
    for (const KeyCode key : {KeyCode{125}, KeyCode{126}, KeyCode{49}, KeyCode{36}, KeyCode{53},
                              KeyCode{0}, KeyCode{122}, KeyCode{127}, KeyCode{-123}}) {
        SCOPED_TRACE(key);
        agent.desktop.resetCounters();
        EXPECT_EQ(agent.desktop.injectKeyDown(key), Delivery::passed);
        EXPECT_EQ(agent.desktop.counters.total(), 0);
        EXPECT_EQ(agent.desktop.pendingBlocks(), 0u);
    }
    expectNothingPosted();
}

// The gates before the key code is known cost nothing either: no window list, no lookup.
TEST_F(KeyTranslationTest, ArrowFailingAnEarlyGatePassesWithoutAnyPlatformCall) {
    launchWith(kBothPoints);
    struct Case {
        const char* name;
        bool enabled;
        std::optional<LearnedAction> teaching;
        EventFlags flags;
    };
    const std::vector<Case> cases = {
        {"translation off", false, std::nullopt, 0},
        {"teaching next pending", true, LearnedAction::next, 0},
        {"teaching previous pending", true, LearnedAction::previous, 0},
        {"Command held", true, std::nullopt, kFlagCommand},
        {"translation off and Shift held", false, std::nullopt, kFlagShift},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->isEnabled = c.enabled;
        delegate->teachingAction = c.teaching;
        for (const KeyCode key : {kKeyLeftArrow, kKeyRightArrow}) {
            agent.desktop.resetCounters();
            EXPECT_EQ(agent.desktop.injectKeyDown(key, c.flags), Delivery::passed);
            EXPECT_EQ(agent.desktop.counters.total(), 0);
        }
        expectNothingPosted();
    }
}

// The gates as the user reaches them, through the menu.
TEST_F(KeyTranslationTest, TranslationOffOrTeachingPendingLetsArrowsPass) {
    launchWith(kBothPoints);

    ASSERT_TRUE(agent.desktop.pickMenuItem(kSwitchOff));
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::passed);
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyLeftArrow), Delivery::passed);
    expectNothingPosted();

    ASSERT_TRUE(agent.desktop.pickMenuItem(kSwitchOn));
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    expectOneClickAt(kNextClick);

    // Teaching pending with translation on.
    ASSERT_TRUE(agent.desktop.pickMenuItem(kTeachNext));
    ASSERT_TRUE(delegate->isEnabled);
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::passed);
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyLeftArrow), Delivery::passed);
    expectNothingPosted();
}

// Only an arrow whose point the frontmost application's profile holds is translated; every
// other arrow passes silently: no click, the HUD untouched.
TEST(KeyTranslationProfiles, StoredProfileDecidesWhichArrowsAreTranslated) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<Point> previousClick;  // nothing: the LEFT arrow passes
        std::optional<Point> nextClick;      // nothing: the RIGHT arrow passes
    };
    const std::vector<Case> cases = {
        {"only next taught", readerTable({std::nullopt, RelativePoint{0.5, 0.5}}), std::nullopt,
         Point{500, 500}},
        {"only previous taught", readerTable({RelativePoint{0.25, 0.5}, std::nullopt}),
         Point{300, 500}, std::nullopt},
        {"a profile with no points", readerTable({}), std::nullopt, std::nullopt},
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt},
        {"only another application's profile",
         profileTable({profileEntry("com.example.notes", "Notlar",
                                    {RelativePoint{0.5, 0.5}, RelativePoint{0.5, 0.5}})}),
         std::nullopt, std::nullopt},
        {"unreadable stored table", "{not json", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader();
        if (c.stored) agent.storeTable(*c.stored);
        agent.launch();
        const int widgetCallsBefore = d.counters.widgetCalls;
        for (const auto& [key, click] :
             {std::pair{kKeyLeftArrow, c.previousClick}, std::pair{kKeyRightArrow, c.nextClick}}) {
            SCOPED_TRACE(key);
            if (click) {
                expectArrowClicks(d, key, *click);
                continue;
            }
            expectArrowPasses(d, key);
            // Silently: the HUD is not touched.
            EXPECT_FALSE(d.panelVisible());
            EXPECT_EQ(d.panelText(), "");
            EXPECT_EQ(d.counters.widgetCalls, widgetCallsBefore);
            EXPECT_EQ(d.pendingScheduledItems(), 1u);  // the tap's trust check; no hide
        }
    }
}

TEST_F(KeyTranslationTest, NoEligibleFrontmostWindowLetsArrowsPass) {
    launchWith(kBothPoints);
    struct Case {
        const char* name;
        void (*arrange)(sim::SimDesktop&);
    };
    const std::vector<Case> cases = {
        {"reader window shrunk to a palette",
         [](sim::SimDesktop& d) {
             d.windows[0].bounds = Rect{100, 200, 200, 400};
         }},
        {"reader window on a floating layer", [](sim::SimDesktop& d) { d.windows[0].layer = 3; }},
        {"reader window minimised", [](sim::SimDesktop& d) { d.windows[0].onScreen = false; }},
        {"reader has no windows", [](sim::SimDesktop& d) { d.windows.clear(); }},
        {"no window list", [](sim::SimDesktop& d) { d.windowListAvailable = false; }},
        {"no frontmost application", [](sim::SimDesktop& d) { d.frontmostPID.reset(); }},
        {"another application frontmost, with an eligible window",
         [](sim::SimDesktop& d) {
             d.addApplication({600, std::string("com.example.notes"), std::string("Notlar")});
             d.addWindow(600, Rect{0, 0, 900, 700});
             d.bringToFront(600);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto saved = agent.desktop.windows;
        c.arrange(agent.desktop);
        EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::passed);
        expectNothingPosted();
        // Put the reader back in front, as it was.
        agent.desktop.windows = saved;
        agent.desktop.windowListAvailable = true;
        agent.desktop.frontmostPID = SimAgent::kReaderPID;
        EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
        expectOneClickAt(kNextClick);
    }
}

// The stored fraction onto the window's frame, unclamped.
TEST_F(KeyTranslationTest, PointIsMappedOntoTheWindowFrame) {
    struct Case {
        const char* name;
        double x;
        double y;
        Rect frame;
        Point expected;
    };
    const Rect frame{100, 200, 800, 600};
    const std::vector<Case> cases = {
        {"centre", 0.5, 0.5, frame, {500, 500}},
        {"beyond the right edge", 1.2, 0.5, frame, {1060, 500}},
        {"top-left corner", 0, 0, frame, {100, 200}},
        {"bottom-right corner", 1, 1, frame, {900, 800}},
        {"left of and above the window", -0.25, -0.5, frame, {-100, -100}},
        {"fractional", 0.125, 0.375, Rect{10.5, 20.25, 400, 320}, {60.5, 140.25}},
        {"a window on a display left of the main one",
         0.5,
         0.5,
         Rect{-1600, -100, 1200, 800},
         {-1000, 300}},
        // A frame given with negative sizes spans the other way from its origin.
        {"negative width and height", 0.25, 0.25, Rect{900, 800, -800, -600}, {300, 350}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent fresh;
        fresh.setUpReader(ProfilePoints{RelativePoint{c.x, c.y}, RelativePoint{c.x, c.y}});
        fresh.desktop.windows[0].bounds = c.frame;
        // Points off the main display show the mapping; the monitors are another test's.
        fresh.desktop.monitors.reset();
        fresh.launch();
        for (const KeyCode key : {kKeyLeftArrow, kKeyRightArrow}) {
            SCOPED_TRACE(key);
            expectArrowClicks(fresh.desktop, key, c.expected);
        }
    }
}

// A click point outside every monitor would land where the OS clamps the pointer (a taskbar at
// the screen's edge): the arrow goes on to the application instead, as it does for a button
// outside its window. Nothing known of the monitors is no check.
TEST(KeyTranslationMonitors, AnArrowWhoseClickIsOnNoScreenPasses) {
    struct Lines final : DecisionLog {
        void log(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    const Rect mainDisplay{0, 0, 1512, 982};
    // A tall monitor and a shorter one on its right: the corner below the shorter one is on
    // neither.
    const std::vector<Rect> twoMonitors{Rect{0, 0, 1000, 1080}, Rect{1000, 0, 1920, 600}};
    struct Case {
        const char* name;
        std::optional<std::vector<Rect>> monitors;
        Rect frame;  // the reader's window; RIGHT clicks at 0.9, 0.5 of it
        std::optional<Point> click;
    };
    const std::vector<Case> cases = {
        {"inside the main display", std::vector{mainDisplay}, SimAgent::kReaderFrame,
         Point{820, 500}},
        {"on the last column of the display", std::vector{Rect{0, 0, 821, 982}},
         SimAgent::kReaderFrame, Point{820, 500}},
        {"just outside the right edge", std::vector{Rect{0, 0, 820, 982}}, SimAgent::kReaderFrame,
         std::nullopt},
        {"just outside the bottom edge", std::vector{Rect{0, 0, 1512, 500}}, SimAgent::kReaderFrame,
         std::nullopt},
        {"the window moved below the screen's bottom", std::vector{mainDisplay},
         Rect{300, 900, 800, 600}, std::nullopt},
        {"in the gap below the shorter of two monitors", twoMonitors, Rect{300, 500, 1000, 400},
         std::nullopt},
        {"on the shorter of two monitors", twoMonitors, Rect{300, 350, 1000, 400},
         Point{1200, 550}},
        {"low on the taller of two monitors", twoMonitors, Rect{0, 800, 1000, 400},
         Point{900, 1000}},
        {"nothing known of the monitors", std::nullopt, Rect{300, 900, 800, 600},
         Point{1020, 1200}},
        {"no monitor listed", std::vector<Rect>{}, Rect{300, 900, 800, 600}, Point{1020, 1200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines log;
        SimAgent agent;
        agent.desktop.decisionLog = &log;
        agent.setUpReader(kBothPoints);
        agent.desktop.windows[0].bounds = c.frame;
        agent.desktop.monitors = c.monitors;
        agent.launch();
        if (c.click) {
            expectArrowClicks(agent.desktop, kKeyRightArrow, *c.click);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_TRUE(log.lines[0].starts_with("RIGHT clicked ")) << log.lines[0];
        } else {
            expectArrowPasses(agent.desktop, kKeyRightArrow);
            const Point off{rectMinX(c.frame) + 0.9 * rectWidth(c.frame),
                            rectMinY(c.frame) + 0.5 * rectHeight(c.frame)};
            char at[64];
            std::snprintf(at, sizeof at, "(%g, %g)", off.x, off.y);
            EXPECT_EQ(log.lines, std::vector<std::string>{
                                     "RIGHT passed: the button taught for com.example.reader at " +
                                     std::string(at) + " is on no screen"});
        }
    }
}

TEST_F(KeyTranslationTest, ClickFollowsTheWindowAfterItMovesOrResizes) {
    launchWith({std::nullopt, RelativePoint{0.5, 0.5}});
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    expectOneClickAt(Point{500, 500});

    agent.desktop.windows[0].bounds = Rect{300, 100, 800, 600};  // moved
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    expectOneClickAt(Point{700, 400});

    agent.desktop.windows[0].bounds = Rect{300, 100, 400, 1000};  // resized
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    expectOneClickAt(Point{500, 600});
}

// A left-button down then up at one point, and only after the key-down has been swallowed.
TEST_F(KeyTranslationTest, ClickIsPostedFromTheMainQueueAsDownThenUp) {
    launchWith(kBothPoints);

    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    EXPECT_TRUE(agent.desktop.postedEvents().empty());
    EXPECT_EQ(agent.desktop.counters.eventPosts, 0);
    EXPECT_EQ(agent.desktop.pendingBlocks(), 1u);

    agent.desktop.drainMainQueue();
    const auto first = agent.desktop.postedEvents();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].type, kEventLeftMouseDown);
    EXPECT_EQ(first[1].type, kEventLeftMouseUp);
    for (const auto& event : first) {
        EXPECT_EQ(event.location, kNextClick);
        EXPECT_EQ(event.button, MouseButton::left);
    }
    // The pointer stays where the click put it.
    EXPECT_EQ(agent.desktop.pointerLocation(), kNextClick);

    agent.desktop.clearRecords();
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyLeftArrow), Delivery::swallowed);
    agent.desktop.drainMainQueue();
    const auto second = agent.desktop.postedEvents();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].location, kPreviousClick);
    EXPECT_EQ(second[1].location, kPreviousClick);
}

// A held arrow repeats its key-down; each one is a page turn.
TEST_F(KeyTranslationTest, HoldingAnArrowClicksOncePerKeyDown) {
    launchWith(kBothPoints);
    constexpr int kRepeats = 6;
    for (int i = 0; i < kRepeats; ++i) {
        EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow, kFlagNumericPad | kFlagSecondaryFn),
                  Delivery::swallowed);
    }
    EXPECT_TRUE(agent.desktop.postedEvents().empty());
    agent.desktop.drainMainQueue();
    const auto& posted = agent.desktop.postedEvents();
    ASSERT_EQ(posted.size(), 2u * kRepeats);
    for (int i = 0; i < kRepeats; ++i) {
        SCOPED_TRACE(i);
        const auto& down = posted[2 * static_cast<std::size_t>(i)];
        const auto& up = posted[2 * static_cast<std::size_t>(i) + 1];
        EXPECT_EQ(down.type, kEventLeftMouseDown);
        EXPECT_EQ(up.type, kEventLeftMouseUp);
        EXPECT_EQ(down.location, kNextClick);
        EXPECT_EQ(up.location, kNextClick);
    }
}

// The pointer goes back where it was when the key went down, a moment after the click (an
// application must have taken the click first). A held arrow's clicks follow one another faster
// than that: the pointer stays on the button until they stop, then goes back where the first
// key found it. A pointer the user has taken meanwhile is left where they put it.
TEST(KeyTranslationPointer, GoesBackWhereTheKeyFoundItOnceTheClicksStop) {
    constexpr Point kReading{1234, 56};
    constexpr Point kElsewhere{40, 900};
    struct Step {
        double after;  // seconds after the previous step
        std::optional<Point> userMovesBefore;
        std::optional<Point> userMovesAfter;  // once the click has been posted
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Point> moves;  // the agent's pointer moves, in order
        Point pointerAtEnd;
    };
    const std::vector<Case> cases = {
        {"one arrow", {{0, kReading, {}}}, {kReading}, kReading},
        {"a held arrow",
         {{0, kReading, {}}, {0.04, {}, {}}, {0.04, {}, {}}, {0.04, {}, {}}},
         {kReading},
         kReading},
        {"two arrows far apart, the mouse moved between them",
         {{0, kReading, {}}, {1, kElsewhere, {}}},
         {kReading, kElsewhere},
         kElsewhere},
        {"an arrow pressed with the pointer on the button",
         {{0, kNextClick, {}}},
         {kNextClick},
         kNextClick},
        {"the user takes the mouse before the pointer is back",
         {{0, kReading, kElsewhere}},
         {},
         kElsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.launchReader(kBothPoints);
        sim::SimDesktop& d = agent.desktop;
        std::vector<Point> moves;
        auto collect = [&] {
            for (const auto& e : d.postedEvents()) {
                if (e.type != kEventMouseMoved) continue;
                moves.push_back(e.location);
            }
            d.clearRecords();
        };
        Point expectedNow = kNextClick;
        for (const auto& step : c.steps) {
            d.advance(step.after);
            collect();
            if (step.userMovesBefore) {
                d.injectEvent(Event{kEventMouseMoved, 0, 0, *step.userMovesBefore});
            }
            ASSERT_EQ(d.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
            d.drainMainQueue();
            // The click is there at once; the pointer is on the button until its return.
            EXPECT_EQ(d.pointerLocation(), kNextClick);
            collect();
            if (step.userMovesAfter) {
                d.injectEvent(Event{kEventMouseMoved, 0, 0, *step.userMovesAfter});
                expectedNow = *step.userMovesAfter;
            }
        }
        d.advance(kPointerReturnSeconds - 0.001);
        collect();
        EXPECT_EQ(d.pointerLocation(), expectedNow) << "moved too early";
        d.advance(0.002);
        collect();
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(d.pointerLocation(), c.pointerAtEnd);
        // Nothing more is on its way.
        d.advance(10);
        collect();
        EXPECT_EQ(moves, c.moves);
    }
}

// A reader busy when the moment comes has not taken the click yet (on a loaded machine, or
// while it draws the page before): the pointer stays on the button until the reader waits for
// input again, so that a toolkit that looks at the pointer when it takes the release still
// sees it there; a reader that stays busy gets the pointer back after 2 seconds all the same.
TEST(KeyTranslationPointer, WaitsForABusyReaderToTakeTheClick) {
    constexpr Point kReading{1234, 56};
    struct Case {
        const char* name;
        std::optional<double> busyUntil;  // seconds after the key; none: busy throughout
        double backBy;                    // the pointer is back by then, and not before
    };
    const std::vector<Case> cases = {
        {"idle at once", 0.0, 0.2},
        {"busy for half a second", 0.52, 0.55},
        {"busy for ever", std::nullopt, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.launchReader(kBothPoints);
        sim::SimDesktop& d = agent.desktop;
        d.injectEvent(Event{kEventMouseMoved, 0, 0, kReading});
        if (!c.busyUntil || *c.busyUntil > 0) d.busyApplications.insert(SimAgent::kReaderPID);
        const double start = d.now();
        ASSERT_EQ(d.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
        d.drainMainQueue();
        if (c.busyUntil && *c.busyUntil > 0) {
            d.advance(*c.busyUntil - 0.001);
            EXPECT_EQ(d.pointerLocation(), kNextClick) << "moved while the reader was busy";
            d.busyApplications.clear();
        }
        d.advance(start + c.backBy - 0.011 - d.now());
        EXPECT_EQ(d.pointerLocation(), kNextClick) << "moved too early";
        d.advance(0.022);
        EXPECT_EQ(d.pointerLocation(), kReading) << "not back in time";
        EXPECT_EQ(d.pendingScheduledItems(), 1u);  // the trust check alone
    }
}

// The answer is the desktop's to carry out: the click lands even if the agent goes away before
// it is posted, but nothing of the agent's runs after it (the pointer is not put back).
TEST_F(KeyTranslationTest, AnAnsweredClickLandsOnceTheDelegateIsGoneAndNothingFollows) {
    launchWith(kBothPoints);
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    ASSERT_EQ(agent.desktop.pendingBlocks(), 1u);
    delegate.reset();
    agent.desktop.drainMainQueue();
    ASSERT_EQ(agent.desktop.postedEvents().size(), 2u);
    agent.desktop.clearRecords();
    agent.desktop.advance(1);
    EXPECT_TRUE(agent.desktop.postedEvents().empty());
}

// A translated arrow costs one frontmost-application query and one window-list query inside
// the callback, and running-application lookups only for windows past the cheap tests.
TEST_F(KeyTranslationTest, TranslatedArrowAsksForTheWindowListOnce) {
    launchWith(kBothPoints);
    const Rect readerMain = SimAgent::kReaderFrame;
    agent.desktop.addApplication({600, std::string("com.example.notes"), std::string("Notlar")});
    agent.desktop.windows = {
        WindowInfo{4242, 3, Rect{536, 56, 440, 72}, std::string("Lumart Yön")},  // own panel
        WindowInfo{501, 8, Rect{0, 0, 900, 900}, std::nullopt},                  // layer
        WindowInfo{501, 0, std::nullopt, std::nullopt},                          // bounds
        WindowInfo{501, 0, Rect{20, 30, 200, 400}, std::nullopt},  // passes 3, too small
        WindowInfo{600, 0, Rect{0, 0, 900, 700}, std::nullopt},    // passes 3, other process
        WindowInfo{501, 0, readerMain, std::string("Okur")},       // passes 3, the target
        WindowInfo{600, 0, Rect{0, 0, 640, 480}, std::nullopt},    // passes 3, behind the target
    };
    agent.desktop.resetCounters();

    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    const auto& counters = agent.desktop.counters;
    EXPECT_EQ(counters.frontmostApplicationQueries, 1);
    EXPECT_EQ(counters.windowListQueries, 1);
    EXPECT_EQ(counters.ownProcessIdentifierReads, 1);
    // The frontmost application names the profile and the window's owner, so no window needs a
    // running-application lookup of its own.
    EXPECT_EQ(counters.runningApplicationLookups, 0);
    // While the key is held: the click is the answer, nothing is queued or posted by the core
    // but the pointer's return for later; no trust check, no preference read, no widget touched.
    EXPECT_EQ(counters.asyncBlocks, 0);
    EXPECT_EQ(counters.scheduledItems, 1);
    EXPECT_EQ(counters.eventPosts, 0);
    EXPECT_EQ(counters.trustChecks, 0);
    EXPECT_EQ(counters.preferenceReads, 0);
    EXPECT_EQ(counters.widgetCalls, 0);

    expectOneClickAt(Point{820, 500});
}

// The posted mouse-down goes back through the agent's own tap like any click; with no teaching
// pending it passes on to the application, and nothing is taught by it.
TEST_F(KeyTranslationTest, SyntheticMouseDownPassesThroughTheTap) {
    launchWith(kBothPoints);
    const auto storedBefore = agent.desktop.storedData(kProfilesKey);
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    agent.desktop.drainMainQueue();

    std::vector<sim::DeliveredEvent> synthetic;
    for (const auto& d : agent.desktop.deliveries()) {
        if (d.synthetic) synthetic.push_back(d);
    }
    ASSERT_EQ(synthetic.size(), 2u);
    EXPECT_EQ(synthetic[0].event.type, kEventLeftMouseDown);
    EXPECT_EQ(synthetic[0].event.location, kNextClick);
    EXPECT_EQ(synthetic[0].delivery, Delivery::passed);
    // The mouse-up is outside the tap's interest.
    EXPECT_EQ(synthetic[1].event.type, kEventLeftMouseUp);
    EXPECT_EQ(synthetic[1].delivery, Delivery::notDelivered);

    EXPECT_EQ(agent.desktop.storedData(kProfilesKey), storedBefore);
    EXPECT_FALSE(agent.desktop.panelVisible());
}

// Only key-downs and left-mouse-downs reach the handler; the key-up of a swallowed arrow is
// not intercepted.
TEST_F(KeyTranslationTest, OtherEventTypesNeverReachTheCallback) {
    launchWith(kBothPoints);
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::swallowed);
    agent.desktop.drainMainQueue();
    agent.desktop.clearRecords();

    struct Case {
        const char* name;
        EventType type;
    };
    const std::vector<Case> cases = {
        {"key-up", kEventKeyUp},
        {"left mouse-up", kEventLeftMouseUp},
        {"right mouse-down", kEventRightMouseDown},
        {"right mouse-up", kEventRightMouseUp},
        {"other mouse-down", kEventOtherMouseDown},
        {"mouse moved", kEventMouseMoved},
        {"left mouse dragged", kEventLeftMouseDragged},
        {"scroll wheel", kEventScrollWheel},
        {"flags changed", kEventFlagsChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event event;
        event.type = c.type;
        event.keyCode = kKeyRightArrow;
        event.location = Point{500, 500};
        agent.desktop.resetCounters();
        EXPECT_EQ(agent.desktop.injectEvent(event), Delivery::notDelivered);
        EXPECT_EQ(agent.desktop.counters.total(), 0);
    }
    expectNothingPosted();
}

// With the decision log on, every arrow the handler sees says why it passed or where it
// clicked; no other key is ever told, and what happens to each key is the same as without it.
TEST(KeyTranslationDecisionLog, EachArrowSaysWhyItPassedOrWhereItClicked) {
    struct Lines final : DecisionLog {
        void log(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    struct Case {
        const char* name;
        ProfilePoints profile;
        void (*arrange)(SimAgent&);
        KeyCode key;
        EventFlags flags;
        Delivery delivery;
        std::vector<std::string> expected;
    };
    const auto nothing = [](SimAgent&) {};
    const std::vector<Case> cases = {
        {"taught",
         kBothPoints,
         nothing,
         kKeyRightArrow,
         0,
         Delivery::swallowed,
         {"RIGHT clicked (820, 500) in the window of com.example.reader at (100, 200), 800, 600 "
          "wide and high"}},
        {"point not taught",
         {RelativePoint{0.1, 0.5}, std::nullopt},
         nothing,
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: the next-page button of com.example.reader is not learned"}},
        {"switched off",
         kBothPoints,
         [](SimAgent& a) { ASSERT_TRUE(a.desktop.pickMenuItem(kSwitchOff)); },
         kKeyLeftArrow,
         0,
         Delivery::passed,
         {"LEFT passed: translation is switched off"}},
        {"teaching awaited",
         kBothPoints,
         [](SimAgent& a) { ASSERT_TRUE(a.desktop.pickMenuItem(kTeachNext)); },
         kKeyLeftArrow,
         0,
         Delivery::passed,
         {"LEFT passed: a teaching click is awaited"}},
        {"Shift held",
         kBothPoints,
         nothing,
         kKeyLeftArrow,
         kFlagShift,
         Delivery::passed,
         {"LEFT passed: Shift, Control, Option or Command is held"}},
        {"no window",
         kBothPoints,
         [](SimAgent& a) { a.desktop.windows.clear(); },
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: the frontmost application has no window to click"}},
        {"another application in front",
         kBothPoints,
         [](SimAgent& a) {
             a.desktop.addApplication(
                 {600, std::string("com.example.notes"), std::string("Notlar")});
             a.desktop.addWindow(600, Rect{0, 0, 900, 700});
             a.desktop.bringToFront(600);
         },
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: nothing is learned for com.example.notes"}},
        // One situation, one reason: an application with nothing learned says so whatever its
        // windows are, and the one it names is the one the status menu names.
        {"another application in front, its only window too small",
         kBothPoints,
         [](SimAgent& a) {
             a.desktop.addApplication(
                 {600, std::string("com.example.notes"), std::string("Notlar")});
             a.desktop.addWindow(600, Rect{0, 0, 200, 150});
             a.desktop.bringToFront(600);
         },
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: nothing is learned for com.example.notes"}},
        {"another application in front, none of its windows listed yet",
         kBothPoints,
         [](SimAgent& a) {
             a.desktop.addApplication(
                 {600, std::string("com.example.notes"), std::string("Notlar")});
             a.desktop.frontmostPID = 600;
         },
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: nothing is learned for com.example.notes"}},
        {"another application in front, no window list at all",
         kBothPoints,
         [](SimAgent& a) {
             a.desktop.addApplication(
                 {600, std::string("com.example.notes"), std::string("Notlar")});
             a.desktop.addWindow(600, Rect{0, 0, 900, 700});
             a.desktop.bringToFront(600);
             a.desktop.windowListAvailable = false;
         },
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: nothing is learned for com.example.notes"}},
        {"no application in front",
         kBothPoints,
         [](SimAgent& a) { a.desktop.frontmostPID.reset(); },
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: no application is in front"}},
        {"an application without an identifier in front",
         kBothPoints,
         [](SimAgent& a) {
             a.desktop.addApplication({600, std::nullopt, std::string("daemon")});
             a.desktop.addWindow(600, Rect{0, 0, 900, 700});
             a.desktop.bringToFront(600);
         },
         kKeyRightArrow,
         0,
         Delivery::passed,
         {"RIGHT passed: the frontmost application has no identifier"}},
        {"another key", kBothPoints, nothing, 0 /* A */, 0, Delivery::passed, {}},
        {"another key, switched off",
         kBothPoints,
         [](SimAgent& a) { ASSERT_TRUE(a.desktop.pickMenuItem(kSwitchOff)); },
         49 /* space */,
         0,
         Delivery::passed,
         {}},
        {"another key, teaching awaited",
         kBothPoints,
         [](SimAgent& a) { ASSERT_TRUE(a.desktop.pickMenuItem(kTeachNext)); },
         125 /* down */,
         0,
         Delivery::passed,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines log;
        SimAgent agent;
        agent.desktop.decisionLog = &log;
        agent.launchReader(c.profile);
        c.arrange(agent);
        EXPECT_EQ(agent.desktop.injectKeyDown(c.key, c.flags), c.delivery);
        EXPECT_EQ(log.lines, c.expected);
    }
}

}  // namespace lumart::testing
