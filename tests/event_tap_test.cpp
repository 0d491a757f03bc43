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

constexpr const char* kReaderProfile =
    R"({"com.example.reader":{"bundleIdentifier":"com.example.reader","appName":"Okur",)"
    R"("next":{"x":0.5,"y":0.5}}})";
constexpr Point kNextClick{500, 500};

class EventTapTest : public ::testing::Test {
protected:
    EventTapTest() {
        agent.addReader();
        agent.desktop.setStoredData(kProfilesKey, kReaderProfile);
    }

    // A RIGHT arrow in the reader: swallowed and replaced by a click at the taught point.
    void expectArrowTranslated() {
        expectArrowClicks(agent.desktop, kKeyRightArrow, kNextClick);
        agent.desktop.clearRecords();
    }

    void expectNoTap() {
        EXPECT_FALSE(agent.desktop.tapExists());
        EXPECT_EQ(delegate->eventTap, nullptr);
        EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), Delivery::notDelivered);
        EXPECT_EQ(agent.desktop.injectLeftMouseDown(Point{500, 500}), Delivery::notDelivered);
    }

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
    EXPECT_EQ(tap.mask, EventMask{0x402});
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

// Without trust nothing is attempted, at launch or later; once trust is granted the next call
// installs the tap.
TEST_F(EventTapTest, NoTapWithoutTrustUntilTrustIsGranted) {
    agent.desktop.trusted = false;
    agent.launch();
    EXPECT_TRUE(agent.desktop.taps().empty());
    EXPECT_EQ(agent.desktop.counters.tapCreations, 0);
    EXPECT_EQ(delegate->runLoopSource, nullptr);
    expectNoTap();

    agent.desktop.resetCounters();
    delegate->installEventTap();
    EXPECT_TRUE(agent.desktop.taps().empty());
    EXPECT_EQ(agent.desktop.counters.tapCreations, 0);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceCreations, 0);

    agent.desktop.trusted = true;
    delegate->installEventTap();
    ASSERT_EQ(agent.desktop.taps().size(), 1u);
    EXPECT_TRUE(agent.desktop.tapEnabled());
    EXPECT_TRUE(agent.desktop.taps().back().sourceOnMainRunLoop);
    EXPECT_EQ(agent.desktop.taps().back().userInfo, static_cast<void*>(delegate.get()));
    expectArrowTranslated();
}

TEST_F(EventTapTest, RefusedTapLeavesNoTapAndALaterCallTriesAgain) {
    agent.desktop.tapCreationSucceeds = false;
    agent.launch();
    EXPECT_EQ(agent.desktop.counters.tapCreations, 1);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceCreations, 0);
    EXPECT_TRUE(agent.desktop.taps().empty());
    EXPECT_EQ(delegate->runLoopSource, nullptr);
    expectNoTap();
    // Nothing is reported by the installation itself.
    EXPECT_FALSE(agent.desktop.panelVisible());
    EXPECT_TRUE(agent.desktop.alerts().empty());

    agent.desktop.resetCounters();
    delegate->installEventTap();
    EXPECT_EQ(agent.desktop.counters.tapCreations, 1);
    EXPECT_EQ(delegate->eventTap, nullptr);

    agent.desktop.tapCreationSucceeds = true;
    delegate->installEventTap();
    ASSERT_EQ(agent.desktop.taps().size(), 1u);
    EXPECT_NE(delegate->eventTap, nullptr);
    EXPECT_TRUE(agent.desktop.tapEnabled());
    EXPECT_TRUE(agent.desktop.taps().back().sourceOnMainRunLoop);
    expectArrowTranslated();
}

// A tap without a run-loop source would never be serviced, so it is let go: the handle is
// released, eventTap stays absent, and the next call starts afresh.
TEST_F(EventTapTest, TapWithoutRunLoopSourceIsDroppedAndRetried) {
    agent.desktop.runLoopSourceCreationSucceeds = false;
    agent.launch();
    ASSERT_EQ(agent.desktop.taps().size(), 1u);
    EXPECT_TRUE(agent.desktop.taps().back().released);
    EXPECT_FALSE(agent.desktop.taps().back().sourceOnMainRunLoop);
    EXPECT_EQ(delegate->runLoopSource, nullptr);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceAdds, 0);
    expectNoTap();

    agent.desktop.runLoopSourceCreationSucceeds = true;
    agent.desktop.resetCounters();
    delegate->installEventTap();
    EXPECT_EQ(agent.desktop.counters.tapCreations, 1);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceCreations, 1);
    EXPECT_EQ(agent.desktop.counters.runLoopSourceAdds, 1);
    ASSERT_EQ(agent.desktop.taps().size(), 2u);
    const sim::TapRecord& tap = agent.desktop.taps().back();
    EXPECT_FALSE(tap.released);
    EXPECT_TRUE(tap.enabled);
    EXPECT_TRUE(tap.sourceOnMainRunLoop);
    EXPECT_EQ(tap.mask, EventMask{0x402});
    EXPECT_NE(delegate->eventTap, nullptr);
    EXPECT_NE(delegate->runLoopSource, nullptr);
    expectArrowTranslated();
}

// The system switches the tap off when a callback is slow or secure input begins; the handler
// switches it straight back on and hands the notice back as it came.
TEST_F(EventTapTest, DisabledNoticeReEnablesTheTap) {
    agent.launch();
    for (const EventType notice : {kEventTapDisabledByTimeout, kEventTapDisabledByUserInput}) {
        SCOPED_TRACE(notice);
        agent.desktop.resetCounters();
        EXPECT_EQ(agent.desktop.disableTap(notice), Delivery::passed);
        EXPECT_TRUE(agent.desktop.tapEnabled());
        EXPECT_EQ(agent.desktop.counters.tapEnables, 1);
        // Nothing else: no new tap, no message.
        EXPECT_EQ(agent.desktop.counters.tapCreations, 0);
        EXPECT_EQ(agent.desktop.counters.widgetCalls, 0);
        EXPECT_EQ(agent.desktop.taps().size(), 1u);
        expectArrowTranslated();
    }
}

TEST_F(EventTapTest, EveryDisabledNoticeReEnablesWithoutLimit) {
    agent.launch();
    constexpr int kNotices = 40;
    agent.desktop.resetCounters();
    for (int i = 0; i < kNotices; ++i) {
        SCOPED_TRACE(i);
        const EventType notice =
            i % 3 == 0 ? kEventTapDisabledByUserInput : kEventTapDisabledByTimeout;
        EXPECT_EQ(agent.desktop.disableTap(notice), Delivery::passed);
        ASSERT_TRUE(agent.desktop.tapEnabled());
    }
    EXPECT_EQ(agent.desktop.counters.tapEnables, kNotices);
    EXPECT_FALSE(agent.desktop.panelVisible());
    expectArrowTranslated();
}

// The handler returns the very event it was given, untouched.
TEST_F(EventTapTest, DisabledNoticeIsReturnedUnchanged) {
    agent.launch();
    for (const EventType notice : {kEventTapDisabledByTimeout, kEventTapDisabledByUserInput}) {
        SCOPED_TRACE(notice);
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
        EXPECT_EQ(agent.desktop.pendingBlocks(), 0u);
    }
}

TEST_F(EventTapTest, DisabledNoticeWithoutATapDoesNothing) {
    agent.initOnly();
    for (const EventType notice : {kEventTapDisabledByTimeout, kEventTapDisabledByUserInput}) {
        SCOPED_TRACE(notice);
        agent.desktop.resetCounters();
        Event event;
        event.type = notice;
        EXPECT_EQ(delegate->handleEvent(notice, &event), &event);
        EXPECT_EQ(agent.desktop.counters.total(), 0);
        EXPECT_EQ(delegate->eventTap, nullptr);
        EXPECT_TRUE(agent.desktop.taps().empty());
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
    EXPECT_EQ(agent.desktop.invokeTapCallback(kEventKeyDown, &arrow, delegate.get()), nullptr);
    agent.desktop.drainMainQueue();
    ASSERT_EQ(agent.desktop.postedEvents().size(), 2u);
    EXPECT_EQ(agent.desktop.postedEvents()[0].location, kNextClick);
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
