// The one watch over the arrows: when it is made, what happens when the OS refuses it, how it is
// kept on, and which arrows the core says it wants, as a desktop that binds keys needs to hear.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

using sim::Delivery;

// Only the next-page button is taught, at the window's centre.
const ProfilePoints kNextOnly{std::nullopt, RelativePoint{0.5, 0.5}};
constexpr Point kNextClick{500, 500};

class EventTapTest : public ::testing::Test {
protected:
    EventTapTest() { agent.setUpReader(kNextOnly); }

    // A RIGHT arrow in the reader: swallowed and replaced by a click at the taught point.
    void expectArrowTranslated() { expectArrowClicks(agent.desktop, kKeyRightArrow, kNextClick); }

    SimAgent agent;
};

}  // namespace

TEST_F(EventTapTest, LaunchWithTrustMakesOneWatchAndSaysWhichArrowsItWants) {
    agent.launch();
    ASSERT_EQ(agent.desktop.taps().size(), 1u);
    const sim::TapRecord& tap = agent.desktop.taps().back();
    EXPECT_EQ(tap.handler, static_cast<InputHandler*>(delegate.get()));
    EXPECT_TRUE(tap.enabled);
    EXPECT_FALSE(tap.released);
    EXPECT_FALSE(tap.mouseDownsNeeded);
    EXPECT_NE(delegate->eventTap, nullptr);
    EXPECT_TRUE(delegate->runLoopSource);
    // Made, and told at once that only RIGHT turns a page in the reader in front.
    const std::vector<std::string> calls = {"watchArrows", "wantArrows(right)"};
    EXPECT_EQ(agent.desktop.inputLog(), calls);
    EXPECT_EQ(agent.desktop.counters.tapCreations, 1);
    expectArrowTranslated();
}

TEST_F(EventTapTest, SecondInstallMakesNoSecondWatch) {
    agent.launch();
    const ArrowWatch* before = delegate->eventTap.get();
    agent.desktop.resetCounters();

    delegate->installEventTap();
    delegate->installEventTap();

    EXPECT_EQ(agent.desktop.taps().size(), 1u);
    EXPECT_EQ(agent.desktop.counters.tapCreations, 0);
    EXPECT_EQ(delegate->eventTap.get(), before);
    EXPECT_FALSE(agent.desktop.taps().back().released);
    expectArrowTranslated();
}

// Whatever keeps the watch from being made, the agent is left with none, reports nothing by
// itself, and each later call tries again from the start; once the fault is gone the next call
// installs a working watch. Without trust nothing is even attempted.
TEST_F(EventTapTest, WatchThatCannotBeMadeLeavesNoneAndTheNextCallTriesAgain) {
    struct Case {
        const char* name;
        bool sim::SimDesktop::*fault;  // set false while the fault lasts
        int tapCreations;              // per attempt
    };
    const std::vector<Case> cases = {
        {"no trust", &sim::SimDesktop::trusted, 0},
        {"the watch is refused", &sim::SimDesktop::tapCreationSucceeds, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent fresh;
        fresh.setUpReader(kNextOnly);
        sim::SimDesktop& d = fresh.desktop;
        d.*c.fault = false;
        fresh.launch();

        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(::testing::Message() << "attempt " << attempt);
            if (attempt > 1) {
                d.resetCounters();
                delegate->installEventTap();
            }
            EXPECT_EQ(d.counters.tapCreations, c.tapCreations);
            EXPECT_TRUE(d.taps().empty());
            EXPECT_EQ(delegate->eventTap, nullptr);
            EXPECT_FALSE(delegate->runLoopSource);
            EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), Delivery::notDelivered);
            EXPECT_EQ(d.injectLeftMouseDown(Point{500, 500}), Delivery::notDelivered);
            // Nothing is reported by the installation itself.
            EXPECT_FALSE(d.panelVisible());
            EXPECT_TRUE(d.alerts().empty());
        }

        d.*c.fault = true;
        d.resetCounters();
        delegate->installEventTap();
        EXPECT_EQ(d.counters.tapCreations, 1);
        ASSERT_EQ(d.taps().size(), 1u);
        EXPECT_TRUE(d.taps().back().enabled);
        EXPECT_NE(delegate->eventTap, nullptr);
        EXPECT_TRUE(delegate->runLoopSource);
        expectArrowClicks(d, kKeyRightArrow, kNextClick);
    }
}

// The system switches the watch off when an answer is slow or secure input begins; the core
// switches it straight back on, every time, and does nothing else: no new watch, no message.
TEST_F(EventTapTest, EveryNoticeOfTheWatchSwitchedOffSwitchesItBackOnAtOnce) {
    agent.launch();
    constexpr int kNotices = 40;
    for (int i = 0; i < kNotices; ++i) {
        const EventType notice =
            i % 3 == 0 ? kEventTapDisabledByUserInput : kEventTapDisabledByTimeout;
        SCOPED_TRACE(::testing::Message() << "notice " << i << ", type " << notice);
        agent.desktop.resetCounters();
        EXPECT_EQ(agent.desktop.disableTap(notice), Delivery::passed);
        ASSERT_TRUE(agent.desktop.tapEnabled());
        EXPECT_EQ(agent.desktop.counters.tapEnables, 1);
        EXPECT_EQ(agent.desktop.counters.tapCreations, 0);
        EXPECT_EQ(agent.desktop.counters.widgetCalls, 0);
        EXPECT_EQ(agent.desktop.taps().size(), 1u);
        expectArrowTranslated();
    }
    EXPECT_FALSE(agent.desktop.panelVisible());
}

// Every event but an arrow is answered with "pass"; a notice that the watch is off queues
// nothing, and with no watch it has nothing to switch on and touches nothing at all.
TEST_F(EventTapTest, EventsOtherThanArrowsAreAlwaysPassed) {
    struct Case {
        const char* name;
        bool launched;  // false: the delegate exists but has made no watch
    };
    const std::vector<Case> cases = {{"with the watch", true}, {"without a watch", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent fresh;
        fresh.setUpReader(kNextOnly);
        if (c.launched) {
            fresh.launch();
        } else {
            fresh.initOnly();
        }
        fresh.desktop.resetCounters();
        EXPECT_EQ(delegate->handleEvent(WatchSwitchedOff{}), Decision::pass());
        EXPECT_EQ(fresh.desktop.pendingBlocks(), 0u);
        EXPECT_EQ(fresh.desktop.counters.tapEnables, c.launched ? 1 : 0);
        EXPECT_EQ(fresh.desktop.counters.total(), c.launched ? 1 : 0);
        EXPECT_EQ(fresh.desktop.taps().size(), c.launched ? 1u : 0u);
        EXPECT_EQ(delegate->eventTap != nullptr, c.launched);

        // A left click with no teaching pending, and news of the frontmost application with
        // nothing changed, ask nothing of the desktop but the frontmost application (and, for
        // one with buttons taught, whether a text field of it has the focus).
        fresh.desktop.resetCounters();
        EXPECT_EQ(delegate->handleEvent(LeftMouseDown{Point{500, 500}}), Decision::pass());
        EXPECT_EQ(delegate->handleEvent(FrontmostChanged{}), Decision::pass());
        EXPECT_EQ(fresh.desktop.counters.total(),
                  fresh.desktop.counters.frontmostApplicationQueries +
                      fresh.desktop.counters.textInputFocusQueries);
        EXPECT_LE(fresh.desktop.counters.textInputFocusQueries, 1);
        EXPECT_EQ(fresh.desktop.pendingBlocks(), 0u);
        EXPECT_FALSE(fresh.desktop.panelVisible());
    }
}

// The arrows the core wants follow what a bare arrow would do in the frontmost application: the
// buttons taught for it, the switch, a pending teaching. The core says so only when it changes.
TEST_F(EventTapTest, TheWantedArrowsFollowTheFrontmostProfileTheSwitchAndTeaching) {
    sim::SimDesktop& d = agent.desktop;
    d.addApplication(RunningApplication{777, std::string("com.example.notes"), "Notlar"});
    d.addWindow(777, Rect{40, 40, 600, 400});
    agent.launch();
    EXPECT_EQ(d.taps().back().wantedArrows, (WantedArrows{false, true}));

    struct Step {
        const char* name;
        std::function<void()> act;
        WantedArrows wanted;
    };
    const std::vector<Step> steps = {
        {"teaching the previous-page button begins",
         [&] { ASSERT_TRUE(d.pickMenuItem(kTeachPrevious)); },
         {}},
        {"the teaching click is made",
         [&] {
             d.injectLeftMouseDown(Point{150, 260});
         },
         {true, true}},
        {"switched off", [&] { ASSERT_TRUE(d.pickMenuItem(kSwitchOff)); }, {}},
        {"switched on", [&] { ASSERT_TRUE(d.pickMenuItem(kSwitchOn)); }, {true, true}},
        {"the reader's buttons are forgotten", [&] { ASSERT_TRUE(d.pickMenuItem(kRemove)); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        d.clearRecords();
        step.act();
        EXPECT_EQ(d.taps().back().wantedArrows, step.wanted);
        int told = 0;
        for (const auto& call : d.inputLog())
            told += call.rfind("wantArrows", 0) == 0;
        EXPECT_EQ(told, 1);
    }

    // A desktop that binds keys says when the front changes; another application without
    // buttons wants none, and coming back to an unchanged state tells nothing new.
    d.bindsArrowsBeforeTheyArrive = true;
    ASSERT_TRUE(d.pickMenuItem(kTeachNext));
    d.injectLeftMouseDown(Point{850, 260});
    EXPECT_EQ(d.taps().back().wantedArrows, (WantedArrows{false, true}));
    d.bringToFront(777);
    EXPECT_EQ(d.taps().back().wantedArrows, (WantedArrows{}));
    d.clearRecords();
    d.bringToFront(777);
    EXPECT_TRUE(d.inputLog().empty());
}

// On a desktop that binds keys before they arrive, only the arrows the core asked for reach it,
// and what the user sees is the same as where the core decides every arrow.
TEST_F(EventTapTest, ADesktopThatBindsKeysTurnsThePagesTheSame) {
    sim::SimDesktop& d = agent.desktop;
    d.bindsArrowsBeforeTheyArrive = true;
    d.addApplication(RunningApplication{777, std::string("com.example.notes"), "Notlar"});
    d.addWindow(777, Rect{40, 40, 600, 400});
    agent.launch();
    d.bringToFront(SimAgent::kReaderPID);

    expectArrowTranslated();
    // Not taught, or with a modifier: never bound, so they go straight to the reader.
    EXPECT_EQ(d.injectKeyDown(kKeyLeftArrow), Delivery::notDelivered);
    EXPECT_EQ(d.injectKeyDown(kKeyRightArrow, kFlagShift), Delivery::notDelivered);
    expectNothingPosted(d);

    d.bringToFront(777);
    EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), Delivery::notDelivered);
    expectNothingPosted(d);
    d.bringToFront(SimAgent::kReaderPID);
    expectArrowTranslated();
}

}  // namespace lumart::testing
