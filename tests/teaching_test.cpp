// Teaching a page button by demonstration: the menu command, the click that is taken as the
// taught one, the stored profile, the confirmation and the misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

using nlohmann::json;

// In the 800 by 600 frame at (100, 200) this is 100 + 0.25 * 800 = 300 and 200 + 0.25 * 600 = 350.
// Quarters are exact in binary, so the tests can compare the resulting fractions with plain
// equality.
constexpr Point kReaderQuarter{300, 350};  // (0.25, 0.25) of the reader's frame

// Builds the expected value for comparisons with fractionsOf. JSON equality on doubles has no
// tolerance, so expected fractions must be exact in binary or come from the same division as the
// code under test.
json point(double x, double y) { return json{{"x", x}, {"y", y}}; }

// Prepares the reader but leaves the launch to each test, so that a test can first store a table,
// rename the application or make preference writes fail.
class TeachingTest : public ::testing::Test {
protected:
    void SetUp() override { agent.setUpReader(); }

    SimAgent agent;
    // Bound to a member of agent, so agent must stay declared above it: members are initialised in
    // declaration order.
    sim::SimDesktop& desktop = agent.desktop;
};

// ----- the whole road of one teaching, for both buttons ---------------------------------------

struct TaughtButton {
    const char* name;
    const char* menuTitle;
    const char* prompt;
    const char* confirmation;
    KeyCode key;
    // The arrow that was not taught. It must still pass to the application after the teaching.
    KeyCode otherKey;
    // Key of the taught point in the stored profile; otherMember is the key that must be absent,
    // not merely null.
    const char* member;
    const char* otherMember;
};

// Runs the same steps for both buttons: menu command, prompt, click, stored profile, confirmation,
// and finally the arrow itself. The last step closes the circle, since the fractions made from the
// click must lead back to the same screen point.
TEST(TeachingButtons, TaughtClickIsStoredConfirmedAndDrivesItsArrow) {
    const std::vector<TaughtButton> buttons = {
        {"next", kTeachNext, kNextPrompt, kReaderSavedNext, kKeyRightArrow, kKeyLeftArrow, "next",
         "previous"},
        {"previous", kTeachPrevious, kPreviousPrompt, kReaderSavedPrevious, kKeyLeftArrow,
         kKeyRightArrow, "previous", "next"},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.name);
        // A new agent for each button: with a shared one, the second round would find the first
        // button's point already stored and the check for an absent otherMember would fail.
        SimAgent fresh;
        fresh.launchReader();
        sim::SimDesktop& d = fresh.desktop;

        ASSERT_TRUE(d.pickMenuItem(button.menuTitle));
        EXPECT_TRUE(d.panelVisible());
        EXPECT_EQ(d.panelText(), button.prompt);
        // The prompt waits for the click, however long it takes.
        d.advance(60);
        EXPECT_TRUE(d.panelVisible());
        EXPECT_EQ(d.panelText(), button.prompt);

        // The agent observes the taught click without swallowing it, so the application still
        // turns its page.
        EXPECT_EQ(d.injectLeftMouseDown(kReaderQuarter), sim::Delivery::passed);

        // Read straight after the click, with no time advanced: the profile has to be stored while
        // the click is being handled.
        const json table = storedTable(d);
        ASSERT_TRUE(table.is_object()) << d.storedData(kProfilesKey).value_or("<nothing>");
        ASSERT_EQ(table.size(), 1u);
        // Must be an ASSERT. The table is const, and the const operator[] of nlohmann::json does
        // not insert a missing key but has undefined behaviour for it.
        ASSERT_TRUE(table.contains("com.example.reader"));
        const json& profile = table["com.example.reader"];
        EXPECT_EQ(profile["bundleIdentifier"], "com.example.reader");
        EXPECT_EQ(profile["appName"], "Okur");
        EXPECT_EQ(fractionsOf(profile[button.member]), point(0.25, 0.25));
        EXPECT_FALSE(profile.contains(button.otherMember));

        expectMessageFor(d, button.confirmation, kSavedSeconds);

        // The stored (0.25, 0.25) is turned back into (300, 350), the very point that was clicked.
        expectArrowClicks(d, button.key, kReaderQuarter);
        expectArrowPasses(d, button.otherKey);
    }
}

// ----- where the click falls ------------------------------------------------------------------

struct ClickCase {
    const char* name;
    Rect frame;
    Point click;
    double x;
    double y;
    // Zero asks for exact equality. Other values are the allowed distance from x and y.
    double tolerance;
};

// Sets a frame, teaches with one click and checks the stored fractions, including at the borders.
// In the last case the frame runs from 900 - 800 = 100 and 800 - 600 = 200, so the click at (300,
// 350) again gives 0.25 for both.
TEST(TeachingFractions, ClickBecomesFractionsOfTheClickedFrame) {
    // The largest double below the right edge, 100 + 800 = 900. Its fraction differs from 1 by
    // about 1e-16, which is why the cases using it have a tolerance of 1e-12.
    const double justInsideRight = std::nextafter(900.0, 0.0);
    const double justInsideBottom = std::nextafter(800.0, 0.0);
    const std::vector<ClickCase> cases = {
        {"top-left corner", {100, 200, 800, 600}, {100, 200}, 0, 0, 0},
        {"a quarter in", {100, 200, 800, 600}, {300, 350}, 0.25, 0.25, 0},
        {"just inside the bottom-right corner",
         {100, 200, 800, 600},
         {justInsideRight, justInsideBottom},
         1,
         1,
         1e-12},
        {"left edge, just inside the bottom",
         {100, 200, 800, 600},
         {100, justInsideBottom},
         0,
         1,
         1e-12},
        {"top edge, just inside the right",
         {100, 200, 800, 600},
         {justInsideRight, 200},
         1,
         0,
         1e-12},
        // A frame given with negative extents is measured from its minimum corner all the same.
        {"negative width and height", {900, 800, -800, -600}, {300, 350}, 0.25, 0.25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.setUpReader();
        // Replaces the reader's frame after setUpReader has made the window and before the agent
        // starts.
        agent.desktop.windows[0].bounds = c.frame;
        agent.launch();

        ASSERT_TRUE(agent.desktop.pickMenuItem(kTeachNext));
        EXPECT_EQ(agent.desktop.injectLeftMouseDown(c.click), sim::Delivery::passed);

        const json table = storedTable(agent.desktop);
        ASSERT_TRUE(table.is_object());
        const json& next = table["com.example.reader"]["next"];
        ASSERT_TRUE(next.is_object()) << table.dump();
        const double x = next["x"].get<double>();
        const double y = next["y"].get<double>();
        // Checked apart from the expected value because EXPECT_NEAR alone would accept something
        // like 1 + 1e-13, which lies outside the frame.
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, 1.0);
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, 1.0);
        if (c.tolerance == 0) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        } else {
            EXPECT_NEAR(x, c.x, c.tolerance);
            EXPECT_NEAR(y, c.y, c.tolerance);
        }
    }
}

// ----- updating an existing profile -----------------------------------------------------------

TEST_F(TeachingTest, TeachingNextKeepsPreviousAndTakesTheCurrentName) {
    // The first member is the previous point and the second the next one, so this profile starts
    // with no next point.
    agent.storeTable(readerTable({RelativePoint{0.125, 0.875}, std::nullopt}));
    desktop.applications.front().localizedName = "Okur Pro";
    agent.launch();

    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    EXPECT_EQ(desktop.injectLeftMouseDown({700, 650}), sim::Delivery::passed);

    const json profile = storedTable(desktop)["com.example.reader"];
    EXPECT_EQ(profile["bundleIdentifier"], "com.example.reader");
    EXPECT_EQ(profile["appName"], "Okur Pro");
    EXPECT_EQ(fractionsOf(profile["previous"]), point(0.125, 0.875));
    // (700 - 100) / 800 = 0.75 and (650 - 200) / 600 = 0.75.
    EXPECT_EQ(fractionsOf(profile["next"]), point(0.75, 0.75));
    EXPECT_EQ(desktop.panelText(), "Okur Pro için → kaydedildi");

    // The untouched point still works: 100 + 0.125 * 800 = 200 and 200 + 0.875 * 600 = 725.
    expectArrowClicks(desktop, kKeyLeftArrow, {200, 725});
    expectArrowClicks(desktop, kKeyRightArrow, {700, 650});
}

TEST_F(TeachingTest, TeachingTheSameButtonAgainKeepsTheLaterPoint) {
    agent.launch();
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    desktop.injectLeftMouseDown(kReaderQuarter);
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    desktop.injectLeftMouseDown({700, 650});

    const json profile = storedTable(desktop)["com.example.reader"];
    EXPECT_EQ(fractionsOf(profile["next"]), point(0.75, 0.75));
    // Teaching the next button twice must not spill the earlier point into the other member.
    EXPECT_FALSE(profile.contains("previous"));
    expectArrowClicks(desktop, kKeyRightArrow, {700, 650});
}

// The order matters: translation is switched off before the teaching starts. Switching it off
// during a teaching ends that teaching, as the mouse-down test below shows.
TEST_F(TeachingTest, ClickIsCapturedWhileTranslationIsOff) {
    agent.launch();
    ASSERT_TRUE(desktop.pickMenuItem(kSwitchOff));
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    EXPECT_EQ(desktop.panelText(), kNextPrompt);

    EXPECT_EQ(desktop.injectLeftMouseDown(kReaderQuarter), sim::Delivery::passed);
    EXPECT_EQ(fractionsOf(storedTable(desktop)["com.example.reader"]["next"]), point(0.25, 0.25));
    EXPECT_EQ(desktop.panelText(), kReaderSavedNext);
    // Translation is still off: the freshly taught arrow passes.
    expectArrowPasses(desktop, kKeyRightArrow);
}

// ----- which window is taught -----------------------------------------------------------------

// The taught window is the front one of those under the click, which need not be the front
// window of all.
TEST(TeachingOverlap, FrontWindowUnderTheClickIsTaught) {
    struct Case {
        const char* name;
        Rect notesFrame;
        ProcessID front;
        const char* bundle;
        double x;
        double y;
        const char* confirmation;
    };
    // Spans x 200 to 800 and y 300 to 700, so the click at (300, 350) lies in both windows. Within
    // this frame it is (300 - 200) / 600 and (350 - 300) / 400 = 0.125.
    const Rect overReader{200, 300, 600, 400};  // covers the click
    // Starts at x 600, to the right of the click at 300, yet still overlaps the reader. Being in
    // front is therefore not enough to be taught.
    const Rect besideIt{600, 100, 800, 300};    // does not
    const std::vector<Case> cases = {
        {"notes in front, under the click", overReader, 502, "com.example.notes", 100.0 / 600.0,
         0.125, "Notlar için → kaydedildi"},
        {"reader in front", overReader, SimAgent::kReaderPID, "com.example.reader", 0.25, 0.25,
         kReaderSavedNext},
        {"notes in front, but not under the click", besideIt, 502, "com.example.reader", 0.25, 0.25,
         kReaderSavedNext},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.setUpReader();
        agent.desktop.addApplication(
            {502, std::string("com.example.notes"), std::string("Notlar")});
        agent.desktop.addWindow(502, c.notesFrame, 0, std::string("Notlar"));
        agent.desktop.bringToFront(c.front);
        agent.launch();
        // The window list runs from front to back. If the reordering had not worked, the cases
        // would no longer test what their names say.
        ASSERT_EQ(agent.desktop.windows.front().ownerPID, c.front);

        ASSERT_TRUE(agent.desktop.pickMenuItem(kTeachNext));
        EXPECT_EQ(agent.desktop.injectLeftMouseDown(kReaderQuarter), sim::Delivery::passed);

        const json table = storedTable(agent.desktop);
        ASSERT_TRUE(table.is_object());
        // One entry in all: the other window under the click must not get a profile as well.
        ASSERT_EQ(table.size(), 1u) << table.dump();
        ASSERT_TRUE(table.contains(c.bundle)) << table.dump();
        // Exact equality holds even for 100.0 / 600.0, which has no exact binary form, because the
        // expected value is the same division of the same numbers.
        EXPECT_EQ(fractionsOf(table[c.bundle]["next"]), point(c.x, c.y));
        EXPECT_EQ(agent.desktop.panelText(), c.confirmation);
    }
}

// A click is credited to the window it lands on: a dock or a floating window over the reader
// makes a miss, while the prompt's own panel, which lets clicks through, is passed over, and so
// is an ordinary window in front that is no target (the reader's small palette, a window of the
// agent's own): the reader beneath is taught.
TEST(TeachingLayers, TheClickIsCreditedToTheWindowItLandsOn) {
    struct Case {
        const char* name;
        std::function<void(sim::SimDesktop&)> arrange;
        Point click;
        std::optional<json> taught;  // the stored point, or nothing stored at all
        const char* message;
    };
    const std::vector<Case> cases = {
        {"the prompt panel over the reader's top",
         [](sim::SimDesktop& d) {
             d.windows[0].bounds = Rect{100, 0, 1200, 800};
         },
         Point{700, 50}, point(0.5, 0.0625), kReaderSavedNext},
        {"a dock over the reader's bottom",
         [](sim::SimDesktop& d) {
             d.addApplication({503, std::string("com.example.dock"), std::string("Rıhtım")});
             d.windows.insert(d.windows.begin(),
                              WindowInfo{503, 20, Rect{0, 700, 1512, 282}, std::string("Rıhtım")});
         },
         Point{500, 750}, std::nullopt, kMissed},
        {"the reader beside the dock",
         [](sim::SimDesktop& d) {
             d.addApplication({503, std::string("com.example.dock"), std::string("Rıhtım")});
             d.windows.insert(d.windows.begin(),
                              WindowInfo{503, 20, Rect{0, 700, 1512, 282}, std::string("Rıhtım")});
         },
         Point{500, 650}, point(0.5, 0.75), kReaderSavedNext},
        {"the reader's small palette in front of it",
         [](sim::SimDesktop& d) {
             d.windows.insert(d.windows.begin(),
                              WindowInfo{SimAgent::kReaderPID, 0, Rect{400, 400, 200, 150},
                                         std::string("Okur")});
         },
         Point{500, 500}, point(0.5, 0.5), kReaderSavedNext},
        {"another application's small window in front of the reader",
         [](sim::SimDesktop& d) {
             d.addApplication({503, std::string("com.example.tiny"), std::string("Küçük")});
             d.windows.insert(d.windows.begin(),
                              WindowInfo{503, 0, Rect{400, 400, 200, 150}, std::string("Küçük")});
         },
         Point{500, 500}, point(0.5, 0.5), kReaderSavedNext},
        {"a window of the agent's own in front of the reader",
         [](sim::SimDesktop& d) {
             d.windows.insert(d.windows.begin(), WindowInfo{d.ownPID, 0, Rect{300, 300, 400, 300},
                                                            std::string("Lumart Yön")});
         },
         Point{500, 500}, point(0.5, 0.5), kReaderSavedNext},
        {"the reader's palette floating over it",
         [](sim::SimDesktop& d) {
             d.windows.insert(d.windows.begin(),
                              WindowInfo{SimAgent::kReaderPID, 3, Rect{400, 400, 200, 150},
                                         std::string("Okur")});
         },
         Point{500, 500}, std::nullopt, kMissed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader();
        c.arrange(d);
        agent.launch();

        ASSERT_TRUE(d.pickMenuItem(kTeachNext));
        ASSERT_TRUE(d.panelVisible());
        EXPECT_EQ(d.injectLeftMouseDown(c.click), sim::Delivery::passed);
        if (c.taught) {
            EXPECT_EQ(fractionsOf(storedTable(d)["com.example.reader"]["next"]), *c.taught);
        } else {
            EXPECT_EQ(d.storedData(kProfilesKey), std::nullopt);
        }
        expectMessageFor(d, c.message, c.taught ? kSavedSeconds : kMissedSeconds);
    }
}

// ----- misses -----------------------------------------------------------------------------------

TEST(TeachingMiss, ClickOnNoListedWindowEndsTheTeachingWithoutStoring) {
    // Spaces in the stored bytes: any rewrite by the agent would show as compact text.
    const std::string stored =
        R"({ "com.example.reader" : { "bundleIdentifier" : "com.example.reader", )"
        R"("appName" : "Okur", "previous" : { "x" : 0.5, "y" : 0.5 } } })";
    // Right of the reader, which ends at x 900, and above its top at y 200. The windows added by
    // the cases below all contain this point, so each miss comes from the kind of window and not
    // from its position.
    constexpr Point kOutsideReader{1000, 100};
    struct Case {
        const char* name;
        std::function<void(sim::SimDesktop&)> arrange;
    };
    const std::vector<Case> cases = {
        {"the desktop", [](sim::SimDesktop&) {}},
        {"the agent's own window",
         [](sim::SimDesktop& d) {
             d.addApplication(
                 {d.ownPID, std::string("com.example.lumartyon"), std::string("Lumart Yön")});
             d.windows.insert(d.windows.begin(), WindowInfo{d.ownPID, 0, Rect{950, 50, 400, 300},
                                                            std::string("Lumart Yön")});
         }},
        {"a window too small to be a target",
         [](sim::SimDesktop& d) {
             // Its frame spans x 950 to 1200 and y 50 to 230, so the click does land in it; the
             // size, 250 by 180, is what rules it out.
             d.addApplication({503, std::string("com.example.tiny"), std::string("Küçük")});
             d.windows.insert(d.windows.begin(),
                              WindowInfo{503, 0, Rect{950, 50, 250, 180}, std::string("Küçük")});
         }},
        {"a minimised window",
         [](sim::SimDesktop& d) {
             d.addApplication({503, std::string("com.example.hidden"), std::string("Gizli")});
             sim::SimWindow hidden = WindowInfo{503, 0, Rect{950, 50, 400, 300}, std::nullopt};
             // The frame still contains the click. Only this flag separates the window from one
             // that could be taught.
             hidden.onScreen = false;
             d.windows.insert(d.windows.begin(), hidden);
         }},
        {"a window above the ordinary layer",
         [](sim::SimDesktop& d) {
             d.addApplication({503, std::string("com.example.palette"), std::string("Palet")});
             d.windows.insert(d.windows.begin(),
                              WindowInfo{503, 25, Rect{950, 50, 400, 300}, std::string("Palet")});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader();
        c.arrange(d);
        agent.storeTable(stored);
        agent.launch();

        ASSERT_TRUE(d.pickMenuItem(kTeachNext));
        // Counted after the launch and the menu command, so that writes made by either do not
        // affect the comparison.
        const int writesBefore = d.counters.preferenceWrites;
        EXPECT_EQ(d.injectLeftMouseDown(kOutsideReader), sim::Delivery::passed);
        EXPECT_EQ(d.counters.preferenceWrites, writesBefore);
        // A byte-for-byte comparison, which would also reveal a rewrite with the same content.
        EXPECT_EQ(d.storedData(kProfilesKey), stored);
        expectMessageFor(d, kMissed, kMissedSeconds);

        // The teaching is over: a click on the reader now is just a click.
        expectClickIsJustAClick(d, kReaderQuarter);
        EXPECT_FALSE(d.panelVisible());
        EXPECT_EQ(d.counters.preferenceWrites, writesBefore);
        EXPECT_EQ(d.storedData(kProfilesKey), stored);
    }
}

// The reader has a stored profile and translation is on, so the agent has something it could act
// on. Both a click on the reader and one beside it must still cost nothing.
TEST_F(TeachingTest, ClickWithoutPendingTeachingPassesWithNoEffect) {
    agent.storeTable(readerTable({std::nullopt, RelativePoint{0.5, 0.5}}));
    agent.launch();
    for (const Point click : {kReaderQuarter, Point{1000, 100}}) {
        SCOPED_TRACE(::testing::Message() << "click at " << click.x << "," << click.y);
        // Reset inside the loop, since the launch and the previous round may have counted calls of
        // their own.
        desktop.resetCounters();
        EXPECT_EQ(desktop.injectLeftMouseDown(click), sim::Delivery::passed);
        // Not even a window-list query or a preference read.
        EXPECT_EQ(desktop.counters.total(), 0);
        // Counts showings of the panel, so it also catches one that appeared and was hidden again,
        // which panelVisible would miss.
        EXPECT_EQ(desktop.panelOrderFronts(), 0);
        EXPECT_FALSE(desktop.panelVisible());
    }
}

// The X11 tap sees mouse-downs only while the agent says it needs them, since watching every
// click slows the whole desktop: it needs them from the teaching command until the teaching
// ends, however it ends, and the taught click still arrives.
TEST(TeachingMouseDowns, TheTapNeedsThemExactlyWhileATeachingIsPending) {
    struct Case {
        const char* name;
        std::function<void(sim::SimDesktop&)> end;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"taught", [](sim::SimDesktop& d) { d.injectLeftMouseDown(kReaderQuarter); },
         kReaderSavedNext},
        {"missed",
         [](sim::SimDesktop& d) {
             d.injectLeftMouseDown({1400, 900});
         },
         kMissed},
        {"switched off", [](sim::SimDesktop& d) { ASSERT_TRUE(d.pickMenuItem(kSwitchOff)); },
         kSwitchedOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent fresh;
        sim::SimDesktop& d = fresh.desktop;
        d.tapWithholdsUnneededMouseDowns = true;
        fresh.launchReader();
        ASSERT_EQ(d.taps().size(), 1u);
        EXPECT_FALSE(d.taps().back().mouseDownsNeeded);
        EXPECT_EQ(d.injectLeftMouseDown(kReaderQuarter), sim::Delivery::notDelivered);
        EXPECT_EQ(d.panelOrderFronts(), 0);

        ASSERT_TRUE(d.pickMenuItem(kTeachNext));
        ASSERT_TRUE(d.pickMenuItem(kTeachNext));  // asked twice: still one teaching
        EXPECT_TRUE(d.taps().back().mouseDownsNeeded);
        c.end(d);
        EXPECT_FALSE(d.taps().back().mouseDownsNeeded);
        EXPECT_EQ(d.panelText(), c.message);
        const auto& log = d.inputLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "watchLeftClicks(true)"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "watchLeftClicks(false)"), 1);
    }
}

TEST(TeachingMouseDowns, ATapThatWithholdsThemStillGetsTheTaughtClick) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    d.tapWithholdsUnneededMouseDowns = true;
    agent.launchReader();
    ASSERT_TRUE(d.pickMenuItem(kTeachPrevious));
    EXPECT_EQ(d.injectLeftMouseDown(kReaderQuarter), sim::Delivery::passed);
    expectMessageFor(d, kReaderSavedPrevious, kSavedSeconds);
    expectArrowClicks(d, kKeyLeftArrow, kReaderQuarter);
    // The clicks after it are the application's alone.
    EXPECT_EQ(d.injectLeftMouseDown({700, 650}), sim::Delivery::notDelivered);
    // The click at (700, 650) came after the teaching, so the arrow must still lead to the point
    // taught before it.
    expectArrowClicks(d, kKeyLeftArrow, kReaderQuarter);
}

// ----- arrows and saving while teaching ---------------------------------------------------------

TEST_F(TeachingTest, ArrowsPassUntouchedWhileTeachingIsPending) {
    // Both arrows have a point, so both would be turned into clicks if no teaching were pending.
    // Without stored points they would pass anyway and the test would prove nothing.
    agent.storeTable(readerTable({RelativePoint{0.5, 0.5}, RelativePoint{0.5, 0.5}}));
    agent.launch();
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));

    expectArrowPasses(desktop, kKeyRightArrow);
    expectArrowPasses(desktop, kKeyLeftArrow);
    EXPECT_EQ(desktop.panelText(), kNextPrompt);

    // The arrows did not end the teaching: the next click is still the taught one.
    desktop.injectLeftMouseDown(kReaderQuarter);
    EXPECT_EQ(fractionsOf(storedTable(desktop)["com.example.reader"]["next"]), point(0.25, 0.25));
    // The new point has replaced the stored centre, and the end of the teaching has put the arrow
    // back to work.
    expectArrowClicks(desktop, kKeyRightArrow, kReaderQuarter);
}

// A save that fails is not reported as saved: the user learns that the point is kept for this
// run only, and the stored table stays as it was.
TEST_F(TeachingTest, FailedSaveSaysSoAndKeepsTheProfileInMemory) {
    // A profile of another application, without points. It shows later that a failed save neither
    // damages nor drops the other entries.
    const std::string stored = profileTable({profileEntry("com.example.notes", "Notlar", {})});
    agent.storeTable(stored);
    desktop.preferenceWritesFail = true;
    agent.launch();

    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    const int writesBefore = desktop.counters.preferenceWrites;
    EXPECT_EQ(desktop.injectLeftMouseDown(kReaderQuarter), sim::Delivery::passed);
    // Greater than, not an exact count: the test requires an attempt and leaves open how many
    // writes it takes.
    EXPECT_GT(desktop.counters.preferenceWrites, writesBefore);  // it did try
    EXPECT_EQ(desktop.storedData(kProfilesKey), stored);
    expectMessageFor(desktop, kReaderNotSavedNext, kNotSavedSeconds);
    // Nothing was stored, so this click can only come from the profile held in memory.
    expectArrowClicks(desktop, kKeyRightArrow, kReaderQuarter);

    // Once storing works again, the next teaching stores the whole table, this point included.
    desktop.preferenceWritesFail = false;
    ASSERT_TRUE(desktop.pickMenuItem(kTeachPrevious));
    desktop.injectLeftMouseDown(kReaderQuarter);
    expectMessageFor(desktop, kReaderSavedPrevious, kSavedSeconds);
    const auto table = storedTable(desktop);
    // Both buttons were taught at the same spot, so their points must match. The next point was
    // never saved by its own teaching; finding it here shows that the later save wrote it from
    // memory.
    EXPECT_EQ(table["com.example.reader"]["next"], table["com.example.reader"]["previous"]);
    EXPECT_TRUE(table.contains("com.example.notes"));
}

}  // namespace
}  // namespace lumart::testing
