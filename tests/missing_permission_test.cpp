// What the agent needs of a Mac's privacy settings besides Accessibility: Input Monitoring to
// hear the arrows, posting to click. Whichever is missing, the gate asks the system for it with
// the system's own prompt, names the setting in its alert, and does nothing else; at launch the
// prompts come before the first tap; a permission taken away while the tap runs switches it off
// until it is back. And while another program has secure input on, the menu's status line says
// why the arrows do nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

const ProfilePoints kBothAtTheCentre{RelativePoint{0.5, 0.5}, RelativePoint{0.5, 0.5}};
constexpr Point kArrowClick{500, 500};
// While a tap exists, what it needs is checked every 2 seconds.
constexpr double kPermissionCheckSeconds = 2.0;

// What the system grants, and what the user is then shown and asked.
struct PermissionCase {
    const char* name;
    bool accessibility;
    bool inputMonitoring;
    bool posting;
    const char* alertMessage;
    const char* alertInformative;
    // The system prompts each pick of a gated item asks for.
    int accessibilityPrompts;
    int inputMonitoringPrompts;
    int postingPrompts;
};

const std::vector<PermissionCase> kMissingCases = {
    {"Accessibility missing", false, true, true, kAlertMessage, kAlertInformative, 1, 0, 0},
    {"Input Monitoring missing", true, false, true, kInputMonitoringAlertMessage,
     kInputMonitoringAlertInformative, 0, 1, 0},
    {"both missing", false, false, true, kBothPermissionsAlertMessage,
     kBothPermissionsAlertInformative, 1, 1, 0},
    // Posting is granted with Accessibility: its prompt covers it when Accessibility is missing
    // too, and the system's own request for posting is asked for alone when it is not.
    {"posting missing", true, true, false, kAlertMessage, kAlertInformative, 0, 0, 1},
    {"Accessibility and posting missing", false, true, false, kAlertMessage, kAlertInformative, 1,
     0, 0},
    {"everything missing", false, false, false, kBothPermissionsAlertMessage,
     kBothPermissionsAlertInformative, 1, 1, 0},
};

void grant(sim::SimDesktop& d, const PermissionCase& c) {
    d.trusted = c.accessibility;
    d.mayListen = c.inputMonitoring;
    d.mayPost = c.posting;
}

const std::vector<const char*> kGatedTitles = {kTeachNext, kTeachPrevious, kCheckPermission};

TEST(MissingPermission, EachGatedCommandNamesTheMissingSettingAsksTheSystemAndTeachesNothing) {
    for (const PermissionCase& c : kMissingCases) {
        for (const char* title : kGatedTitles) {
            SCOPED_TRACE(std::string(c.name) + ", " + title);
            SimAgent agent;
            sim::SimDesktop& d = agent.desktop;
            agent.setUpReader(kBothAtTheCentre);
            grant(d, c);
            agent.launch();
            ASSERT_FALSE(d.tapExists());
            const int accessibilityAtLaunch = d.trustPromptsShown();
            const int listenAtLaunch = d.listenPromptsShown();
            const int postAtLaunch = d.postPromptsShown();

            // What the system had asked of the user by the time the alert went up.
            int listenAtAlert = -1;
            d.onAlert = [&](const AlertContent&) { listenAtAlert = d.listenPromptsShown(); };

            ASSERT_TRUE(d.pickMenuItem(title));
            ASSERT_EQ(d.alerts().size(), 1u);
            const sim::ShownAlert& shown = d.alerts().back();
            EXPECT_EQ(shown.content.messageText, c.alertMessage);
            EXPECT_EQ(shown.content.informativeText, c.alertInformative);
            EXPECT_EQ(shown.content.buttonTitles, std::vector<std::string>{"Tamam"});
            EXPECT_EQ(d.trustPromptsShown() - accessibilityAtLaunch, c.accessibilityPrompts);
            EXPECT_EQ(d.listenPromptsShown() - listenAtLaunch, c.inputMonitoringPrompts);
            EXPECT_EQ(d.postPromptsShown() - postAtLaunch, c.postingPrompts);
            EXPECT_EQ(listenAtAlert, d.listenPromptsShown()) << "the prompt comes first";

            // Nothing taught, nothing shown, no tap.
            EXPECT_FALSE(delegate->teachingAction.has_value());
            EXPECT_EQ(d.panelOrderFronts(), 0);
            EXPECT_FALSE(d.tapExists());
            EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), sim::Delivery::notDelivered);
            EXPECT_EQ(d.injectLeftMouseDown({300, 350}), sim::Delivery::notDelivered);
            EXPECT_EQ(d.storedData(kProfilesKey), readerTable(kBothAtTheCentre));

            // Once the user has switched everything on, checking again makes the tap.
            d.trusted = d.mayListen = d.mayPost = true;
            ASSERT_TRUE(d.pickMenuItem(kCheckPermission));
            EXPECT_EQ(d.alerts().size(), 1u);
            EXPECT_EQ(d.panelText(), kPermissionReady);
            expectArrowClicks(d, kKeyRightArrow, kArrowClick);
        }
    }
}

TEST(MissingPermission, LaunchAsksTheSystemForWhatIsMissingBeforeTheFirstTap) {
    struct LaunchCase {
        const char* name;
        bool accessibility;
        bool inputMonitoring;
        bool posting;
        int accessibilityPrompts;
        int inputMonitoringPrompts;
        int postingPrompts;
        bool tap;
    };
    const std::vector<LaunchCase> cases = {
        {"everything granted", true, true, true, 0, 0, 0, true},
        {"Accessibility missing", false, true, true, 1, 0, 0, false},
        {"Input Monitoring missing", true, false, true, 0, 1, 0, false},
        {"both missing", false, false, true, 1, 1, 0, false},
        {"posting missing", true, true, false, 0, 0, 1, false},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader(kBothAtTheCentre);
        d.trusted = c.accessibility;
        d.mayListen = c.inputMonitoring;
        d.mayPost = c.posting;
        agent.launch();
        EXPECT_EQ(d.trustPromptsShown(), c.accessibilityPrompts);
        EXPECT_EQ(d.listenPromptsShown(), c.inputMonitoringPrompts);
        EXPECT_EQ(d.postPromptsShown(), c.postingPrompts);
        EXPECT_EQ(d.tapExists(), c.tap);
        // Launch itself never alerts: the alert is the gate's, when a command needs the tap.
        EXPECT_TRUE(d.alerts().empty());
        EXPECT_FALSE(d.panelVisible());
    }
}

TEST(MissingPermission, InputMonitoringTakenAwaySwitchesTheTapOffUntilItIsBack) {
    struct RevokeCase {
        const char* name;
        bool sim::SimDesktop::*permission;
    };
    const std::vector<RevokeCase> cases = {
        {"Input Monitoring", &sim::SimDesktop::mayListen},
        {"posting", &sim::SimDesktop::mayPost},
    };
    for (const RevokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.launchReader(kBothAtTheCentre);
        expectArrowClicks(d, kKeyRightArrow, kArrowClick);

        d.*c.permission = false;
        d.advance(kPermissionCheckSeconds);
        EXPECT_FALSE(d.tapEnabled());
        // The system gives the key to the application without asking the agent.
        EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), sim::Delivery::notDelivered);
        expectNothingPosted(d);

        d.*c.permission = true;
        d.advance(kPermissionCheckSeconds);
        EXPECT_TRUE(d.tapEnabled());
        expectArrowClicks(d, kKeyRightArrow, kArrowClick);
        // Not a word to the user while it was gone.
        EXPECT_TRUE(d.alerts().empty());
    }
}

// ----- secure input ----------------------------------------------------------------------------

TEST(SecureInput, TheStatusLineSaysSoWhileItIsOnAndOnlyThen) {
    struct SecureCase {
        const char* name;
        bool secureInput;
        std::string statusLine;
        bool removeEnabled;
    };
    const std::vector<SecureCase> cases = {
        {"off", false, "Okur: ← hazır, → hazır", true},
        {"on", true, kSecureInputStatus, true},
    };
    for (const SecureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.launchReader(kBothAtTheCentre);
        d.secureInputOn = c.secureInput;
        const auto items = d.openMenu();
        ASSERT_EQ(items.size(), 10u);
        EXPECT_EQ(items[0].title, c.statusLine);
        EXPECT_FALSE(items[0].enabled);
        EXPECT_FALSE(items[0].action.has_value());
        // The rest of the menu is as it always is.
        EXPECT_EQ(items[5].title, kSwitchOff);
        EXPECT_EQ(items[6].title, kRemove);
        EXPECT_EQ(items[6].enabled, c.removeEnabled);
        EXPECT_EQ(items[8].title, kCheckPermission);
    }
}

TEST(SecureInput, TheLineGoesWhenSecureInputEndsAndTheArrowsWorkAgain) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    agent.launchReader(kBothAtTheCentre);
    d.secureInputOn = true;
    EXPECT_EQ(d.openMenu()[0].title, kSecureInputStatus);
    // Nothing was said outside the menu, and the watch was left as it was.
    EXPECT_FALSE(d.panelVisible());
    EXPECT_TRUE(d.alerts().empty());
    EXPECT_TRUE(d.tapEnabled());

    d.secureInputOn = false;
    EXPECT_EQ(d.openMenu()[0].title, "Okur: ← hazır, → hazır");
    expectArrowClicks(d, kKeyRightArrow, kArrowClick);
}

}  // namespace
}  // namespace lumart::testing
