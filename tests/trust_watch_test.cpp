// The tap after the user revokes the Accessibility permission: an active tap whose process may
// no longer see or pass events can stall the whole desktop's input, so while trust is gone the
// tap is switched off, and it comes back on when trust returns (a new one, if the system no
// longer honours the old). The user sees no message about it.
#include <gtest/gtest.h>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

constexpr ProfilePoints kBoth{RelativePoint{0.1, 0.9}, RelativePoint{0.9, 0.9}};
constexpr Point kNextClick{100 + 0.9 * 800, 200 + 0.9 * 600};

// With the tap switched off the system gives the key to the application without asking the
// agent: nothing reaches the handler and nothing is clicked.
void expectTapSkipsArrow(sim::SimDesktop& desktop) {
    EXPECT_EQ(desktop.injectKeyDown(kKeyRightArrow), sim::Delivery::notDelivered);
    expectNothingPosted(desktop);
}

}  // namespace

TEST(TrustWatch, RevokedTrustSwitchesTheTapOffUntilItReturns) {
    SimAgent agent;
    agent.launchReader(kBoth);
    sim::SimDesktop& desktop = agent.desktop;
    expectArrowClicks(desktop, kKeyRightArrow, kNextClick);

    desktop.trusted = false;
    // The next check is 2 seconds after the tap was made; the pointer's return after the arrow
    // took some of them.
    desktop.advance(1.99 - kPointerReturnSeconds);
    EXPECT_TRUE(desktop.tapEnabled());
    desktop.advance(0.02);
    EXPECT_FALSE(desktop.tapEnabled());
    expectTapSkipsArrow(desktop);

    // A disabled notice while trust is gone does not switch it back on, nor do later checks.
    EXPECT_EQ(desktop.disableTap(kEventTapDisabledByTimeout), sim::Delivery::passed);
    EXPECT_FALSE(desktop.tapEnabled());
    desktop.advance(10);
    EXPECT_FALSE(desktop.tapEnabled());
    expectTapSkipsArrow(desktop);

    desktop.trusted = true;
    desktop.advance(2);
    EXPECT_TRUE(desktop.tapEnabled());
    expectArrowClicks(desktop, kKeyRightArrow, kNextClick);

    // The same tap throughout, and not a word to the user.
    ASSERT_EQ(desktop.taps().size(), 1u);
    EXPECT_FALSE(desktop.taps()[0].released);
    EXPECT_FALSE(desktop.panelVisible());
    EXPECT_TRUE(desktop.alerts().empty());
}

TEST(TrustWatch, ChecksEveryTwoSecondsOnlyWhileATapExists) {
    SimAgent agent;
    agent.launchReader(kBoth, Trust::refused);
    sim::SimDesktop& desktop = agent.desktop;
    desktop.resetCounters();
    desktop.advance(60);
    EXPECT_EQ(desktop.counters.trustChecks, 0);  // no tap: nothing to watch
    EXPECT_EQ(desktop.pendingScheduledItems(), 0u);

    desktop.trusted = true;
    ASSERT_TRUE(desktop.pickMenuItem(kCheckPermission));
    ASSERT_TRUE(desktop.tapExists());
    desktop.advance(kPermissionReadySeconds);
    desktop.resetCounters();
    desktop.advance(20);
    EXPECT_EQ(desktop.counters.trustChecks, 10);
    EXPECT_EQ(desktop.counters.tapEnables, 0);  // trusted all along: the tap is left alone
    EXPECT_EQ(desktop.pendingScheduledItems(), 1u);
}

TEST(TrustWatch, TheGateSwitchesTheTapBackOnWithoutWaitingForTheCheck) {
    SimAgent agent;
    agent.launchReader(kBoth);
    sim::SimDesktop& desktop = agent.desktop;
    desktop.trusted = false;
    desktop.advance(2);
    ASSERT_FALSE(desktop.tapEnabled());

    // Trust is granted again and the user teaches at once, before the next check: the taught
    // click must reach the agent.
    desktop.trusted = true;
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    EXPECT_TRUE(desktop.tapEnabled());
    EXPECT_EQ(desktop.injectLeftMouseDown({500, 500}), sim::Delivery::passed);
    EXPECT_EQ(desktop.panelText(), kReaderSavedNext);
}

// Trust taken away and given back, twice over. macOS may stop honouring a tap made before the
// permission was taken away: switched on again it stays off, and only a new tap brings the arrows
// back. Whether the watch or a menu command notices the grant first, each grant brings the arrows
// back, each revocation takes them away again, and after each grant a tap-disabled notice
// switches the tap straight back on.
TEST(TrustWatch, EachGrantBringsTheArrowsBackAndEachRevocationTakesThemAway) {
    struct Case {
        const char* name;
        bool systemDropsTheTap;
        bool grantSeenByTheGate;  // else by the watch, 2 seconds later at most
    };
    const Case cases[] = {
        {"the tap is honoured again, the watch sees the grant", false, false},
        {"the tap is honoured again, the permission check sees the grant", false, true},
        {"the system drops the tap, the watch sees the grant", true, false},
        {"the system drops the tap, the permission check sees the grant", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.launchReader(kBoth);
        sim::SimDesktop& desktop = agent.desktop;

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            desktop.trusted = false;
            if (c.systemDropsTheTap) desktop.stopHonouringTap();
            desktop.advance(2);
            EXPECT_FALSE(desktop.tapEnabled());
            expectTapSkipsArrow(desktop);

            desktop.trusted = true;
            if (c.grantSeenByTheGate) {
                ASSERT_TRUE(desktop.pickMenuItem(kCheckPermission));
                EXPECT_EQ(desktop.panelText(), kPermissionReady);
            } else {
                desktop.advance(2);
            }
            EXPECT_TRUE(desktop.tapEnabled());
            expectArrowClicks(desktop, kKeyRightArrow, kNextClick);

            EXPECT_EQ(desktop.disableTap(kEventTapDisabledByTimeout), sim::Delivery::passed);
            EXPECT_TRUE(desktop.tapEnabled());
            expectArrowClicks(desktop, kKeyRightArrow, kNextClick);
        }

        // A dropped tap is replaced at each grant, and only the newest one is left.
        const auto& taps = desktop.taps();
        ASSERT_EQ(taps.size(), c.systemDropsTheTap ? 3u : 1u);
        for (std::size_t i = 0; i + 1 < taps.size(); ++i)
            EXPECT_TRUE(taps[i].released);
        EXPECT_FALSE(taps.back().released);
        EXPECT_TRUE(desktop.alerts().empty());
        // One trust check pending, whichever tap it watches, once the last message is gone.
        desktop.advance(kPermissionReadySeconds);
        EXPECT_EQ(desktop.pendingScheduledItems(), 1u);
    }
}

// A dropped tap that the system will not make again: the watch says nothing, the next command
// that needs the tap says it could not be started, and a later one makes it.
TEST(TrustWatch, ADroppedTapThatCannotBeMadeAgainIsReportedAndMadeLater) {
    SimAgent agent;
    agent.launchReader(kBoth);
    sim::SimDesktop& desktop = agent.desktop;
    desktop.trusted = false;
    desktop.stopHonouringTap();
    desktop.advance(2);

    desktop.trusted = true;
    desktop.tapCreationSucceeds = false;
    desktop.advance(2);
    EXPECT_FALSE(desktop.tapExists());
    EXPECT_FALSE(desktop.panelVisible());
    expectTapSkipsArrow(desktop);
    EXPECT_EQ(desktop.pendingScheduledItems(), 0u);  // no tap: nothing to watch

    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    expectMessageFor(desktop, kTapFailed, kTapFailedSeconds);
    expectTapSkipsArrow(desktop);

    desktop.tapCreationSucceeds = true;
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    EXPECT_EQ(desktop.panelText(), kNextPrompt);
    EXPECT_EQ(desktop.injectLeftMouseDown({500, 500}), sim::Delivery::passed);
    EXPECT_EQ(desktop.panelText(), kReaderSavedNext);
}

}  // namespace lumart::testing
