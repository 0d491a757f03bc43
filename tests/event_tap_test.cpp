// The one event tap: when it is made, with what parameters, what happens when the OS refuses a
// part of it, how it is kept on, and what the callback does with its user information.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

using sim::Delivery;

// Only the next-page button is taught, at the window's centre.
const ProfilePoints kNextOnly{std::nullopt, RelativePoint{0.5, 0.5}};
constexpr Point kNextClick{500, 500};
constexpr EventMask kTapMask{0x402};  // left-mouse-downs and key-downs

class EventTapTest : public ::testing::Test {
protected:
    EventTapTest() { agent.setUpReader(kNextOnly); }

    // A RIGHT arrow in the reader: swallowed and replaced by a click at the taught point.
    void expectArrowTranslated() { expectArrowClicks(agent.desktop, kKeyRightArrow, kNextClick); }

    SimAgent agent;
};

}  // namespace

TEST_F(EventTapTest, LaunchWithTrustInstallsOneActiveTapOnTheMainRunLoop) {
    agent.launch();
    ASSERT_EQ(agent.desktop.taps().size(), 1u);
    const sim::TapRecord& tap = agent.desktop.taps().back();
    EXPECT_EQ(tap.location, EventTapLocation::session);
    EXPECT_EQ(tap.placement, EventTapPlacement::headInsert);
    EXPECT_EQ(tap.options, EventTapOptions::defaultTap);
    EXPECT_EQ(tap.mask, kTapMask);
    EXPECT_EQ(tap.callback, &eventTapCallback);
    EXPECT_EQ(tap.userInfo, static_cast<void*>(delegate.get()));
    EXPECT_TRUE(tap.enabled);
    EXPECT_TRUE(tap.sourceOnMainRunLoop);
    EXPECT_EQ(tap.sourceOrder, kRunLoopSourceOrderDefault);
    EXPECT_FALSE(tap.released);
    EXPECT_NE(delegate->eventTap, nullptr);
    EXPECT_NE(delegate->runLoopSource, nullptr);
    // Made, given a source, the source attached, and only then switched on.
    const std::vector<std::string> calls = {"createEventTap", "createRunLoopSource(order=0)",
                                            "addSourceToMainRunLoop", "setTapEnabled(true)"};
    EXPECT_EQ(agent.desktop.eventServicesLog(), calls);
    EXPECT_EQ(agent.desktop.counters.tapCreations, 1);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceCreations, 1);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceAdds, 1);
    expectArrowTranslated();
}

// A tap the system makes switched off (an X11 grab waits to be armed) only works because the
// agent switches it on once its source is on the run loop.
TEST_F(EventTapTest, TapIsSwitchedOnAfterItIsMade) {
    agent.desktop.newTapsStartEnabled = false;
    agent.launch();
    ASSERT_EQ(agent.desktop.taps().size(), 1u);
    EXPECT_TRUE(agent.desktop.taps().back().enabled);
    EXPECT_EQ(agent.desktop.counters.tapEnables, 1);
    expectArrowTranslated();
}

TEST_F(EventTapTest, SecondInstallMakesNoSecondTapOrSource) {
    agent.launch();
    const EventTapHandle* tapBefore = delegate->eventTap.get();
    const RunLoopSourceHandle* sourceBefore = delegate->runLoopSource.get();
    agent.desktop.resetCounters();

    delegate->installEventTap();
    delegate->installEventTap();

    EXPECT_EQ(agent.desktop.taps().size(), 1u);
    EXPECT_EQ(agent.desktop.counters.tapCreations, 0);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceCreations, 0);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceAdds, 0);
    EXPECT_EQ(delegate->eventTap.get(), tapBefore);
    EXPECT_EQ(delegate->runLoopSource.get(), sourceBefore);
    EXPECT_FALSE(agent.desktop.taps().back().released);
    expectArrowTranslated();
}

// Whatever keeps the tap from being made, the agent is left with no tap, reports nothing by
// itself, and each later call tries again from the start; once the fault is gone the next call
// installs a working tap. Without trust nothing is even attempted. A tap without a run-loop
// source would never be serviced, so it is let go: its handle is released at once.
TEST_F(EventTapTest, TapThatCannotBeMadeLeavesNoneAndTheNextCallTriesAgain) {
    struct Case {
        const char* name;
        bool sim::SimDesktop::*fault;  // set false while the fault lasts
        int tapCreations;              // per attempt
        int sourceCreations;           // per attempt
        std::size_t tapsMade;          // per attempt, each released at once
    };
    const std::vector<Case> cases = {
        {"no trust", &sim::SimDesktop::trusted, 0, 0, 0},
        {"the tap is refused", &sim::SimDesktop::tapCreationSucceeds, 1, 0, 0},
        {"the run-loop source is refused", &sim::SimDesktop::runLoopSourceCreationSucceeds, 1, 1,
         1},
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
            EXPECT_EQ(d.counters.runLoopSourceCreations, c.sourceCreations);
            EXPECT_EQ(d.counters.runLoopSourceAdds, 0);
            ASSERT_EQ(d.taps().size(), c.tapsMade * static_cast<std::size_t>(attempt));
            for (const auto& tap : d.taps()) {
                EXPECT_TRUE(tap.released);
                EXPECT_FALSE(tap.sourceOnMainRunLoop);
            }
            EXPECT_FALSE(d.tapExists());
            EXPECT_EQ(delegate->eventTap, nullptr);
            EXPECT_EQ(delegate->runLoopSource, nullptr);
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
        EXPECT_EQ(d.counters.runLoopSourceCreations, 1);
        EXPECT_EQ(d.counters.runLoopSourceAdds, 1);
        ASSERT_EQ(d.taps().size(), 2 * c.tapsMade + 1);
        const sim::TapRecord& tap = d.taps().back();
        EXPECT_FALSE(tap.released);
        EXPECT_TRUE(tap.enabled);
        EXPECT_TRUE(tap.sourceOnMainRunLoop);
        EXPECT_EQ(tap.mask, kTapMask);
        EXPECT_EQ(tap.userInfo, static_cast<void*>(delegate.get()));
        EXPECT_NE(delegate->eventTap, nullptr);
        EXPECT_NE(delegate->runLoopSource, nullptr);
        expectArrowClicks(d, kKeyRightArrow, kNextClick);
    }
}

// The system switches the tap off when a callback is slow or secure input begins; the handler
// switches it straight back on, every time, and does nothing else: no new tap, no message.
TEST_F(EventTapTest, EveryDisabledNoticeReEnablesTheTapAtOnce) {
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

// The handler hands a notice back as it came, the very event untouched, and queues nothing;
// with no tap it has nothing to switch on and touches nothing at all.
TEST_F(EventTapTest, DisabledNoticeIsReturnedUnchanged) {
    struct Case {
        const char* name;
        bool launched;  // false: the delegate exists but has made no tap
    };
    const std::vector<Case> cases = {{"with the tap", true}, {"without a tap", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent fresh;
        fresh.setUpReader(kNextOnly);
        if (c.launched) {
            fresh.launch();
        } else {
            fresh.initOnly();
        }
        for (const EventType notice : {kEventTapDisabledByTimeout, kEventTapDisabledByUserInput}) {
            SCOPED_TRACE(notice);
            fresh.desktop.resetCounters();
            Event event;
            event.type = notice;
            event.flags = kFlagCommand;
            event.keyCode = kKeyRightArrow;
            event.location = Point{12, 34};
            EXPECT_EQ(delegate->handleEvent(notice, &event), &event);
            EXPECT_EQ(event.type, notice);
            EXPECT_EQ(event.flags, kFlagCommand);
            EXPECT_EQ(event.keyCode, kKeyRightArrow);
            EXPECT_EQ(event.location, (Point{12, 34}));
            EXPECT_EQ(fresh.desktop.pendingBlocks(), 0u);
            EXPECT_EQ(fresh.desktop.counters.tapEnables, c.launched ? 1 : 0);
            EXPECT_EQ(fresh.desktop.counters.total(), c.launched ? 1 : 0);
            EXPECT_EQ(fresh.desktop.taps().size(), c.launched ? 1u : 0u);
            EXPECT_EQ(delegate->eventTap != nullptr, c.launched);
        }
    }
}

// With no user information the callback has no delegate to ask and lets every event pass,
// even an arrow that the delegate would swallow.
TEST_F(EventTapTest, CallbackWithoutUserInfoPassesTheEventUnchanged) {
    agent.launch();
    struct Case {
        const char* name;
        EventType type;
        KeyCode keyCode;
    };
    const std::vector<Case> cases = {
        {"right arrow key-down", kEventKeyDown, kKeyRightArrow},
        {"left mouse-down", kEventLeftMouseDown, 0},
        {"disabled by timeout", kEventTapDisabledByTimeout, 0},
        {"disabled by user input", kEventTapDisabledByUserInput, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent.desktop.resetCounters();
        Event event;
        event.type = c.type;
        event.keyCode = c.keyCode;
        event.location = Point{500, 500};
        EXPECT_EQ(eventTapCallback(nullptr, c.type, &event, nullptr), &event);
        EXPECT_EQ(agent.desktop.invokeTapCallback(c.type, &event, nullptr), &event);
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.keyCode, c.keyCode);
        EXPECT_EQ(event.location, (Point{500, 500}));
        EXPECT_EQ(agent.desktop.counters.total(), 0);
        EXPECT_EQ(agent.desktop.pendingBlocks(), 0u);
    }

    // The same arrow with the delegate as user information is translated.
    Event arrow;
    arrow.type = kEventKeyDown;
    arrow.keyCode = kKeyRightArrow;
    agent.desktop.clearRecords();
    EXPECT_EQ(agent.desktop.invokeTapCallback(kEventKeyDown, &arrow, delegate.get()), nullptr);
    expectOneClickAt(agent.desktop, kNextClick);
}

// ----- the sim holds the code it hosts to the tap's contract -----------------------------------

namespace {

Event someOtherEvent;

Event* givesBackAnotherEvent(EventTapProxy*, EventType, Event*, void*) { return &someOtherEvent; }
Event* passesEverything(EventTapProxy*, EventType, Event* event, void*) { return event; }

}  // namespace

// A callback that gives back neither the event nor null fails the test, on every road an event
// reaches a callback.
TEST(SimTapContract, CallbackGivingBackAnotherEventFailsTheTest) {
    sim::SimDesktop desktop;
    desktop.trusted = true;
    auto tap = desktop.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert,
                                      EventTapOptions::defaultTap, eventMaskBit(kEventKeyDown),
                                      &givesBackAnotherEvent, nullptr);
    ASSERT_NE(tap, nullptr);
    auto source = desktop.createRunLoopSource(*tap, kRunLoopSourceOrderDefault);
    ASSERT_NE(source, nullptr);
    desktop.addSourceToMainRunLoop(*source);

    const std::string message = "gave back an event it was not given";
    EXPECT_NONFATAL_FAILURE(desktop.injectKeyDown(kKeyRightArrow), message);
    EXPECT_NONFATAL_FAILURE(desktop.disableTap(kEventTapDisabledByTimeout), message);
    Event event;
    EXPECT_NONFATAL_FAILURE(desktop.invokeTapCallback(kEventKeyDown, &event, nullptr), message);
}

// A handle one desktop made is no good to another.
TEST(SimTapContract, HandleOfAnotherDesktopFailsTheTest) {
    sim::SimDesktop mine;
    sim::SimDesktop other;
    mine.trusted = other.trusted = true;
    auto tap = other.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert,
                                    EventTapOptions::defaultTap, eventMaskBit(kEventKeyDown),
                                    &passesEverything, nullptr);
    ASSERT_NE(tap, nullptr);
    auto source = other.createRunLoopSource(*tap, kRunLoopSourceOrderDefault);
    ASSERT_NE(source, nullptr);
    auto eventSource = other.createEventSource(EventSourceState::hidSystem);
    auto click =
        other.createMouseEvent(eventSource.get(), kEventLeftMouseDown, {1, 2}, MouseButton::left);
    ASSERT_NE(click, nullptr);

    const std::string message = "this desktop did not make";
    EXPECT_NONFATAL_FAILURE(mine.setTapEnabled(*tap, true), message);
    EXPECT_NONFATAL_FAILURE(mine.createRunLoopSource(*tap, kRunLoopSourceOrderDefault), message);
    EXPECT_NONFATAL_FAILURE(mine.addSourceToMainRunLoop(*source), message);
    EXPECT_NONFATAL_FAILURE(
        mine.createMouseEvent(eventSource.get(), kEventLeftMouseUp, {1, 2}, MouseButton::left),
        message);
    EXPECT_NONFATAL_FAILURE(mine.postEvent(EventTapLocation::hid, *click), message);
    EXPECT_TRUE(mine.postedEvents().empty());
}

}  // namespace lumart::testing
