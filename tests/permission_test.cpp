// The check the teach commands and the permission check pass first: trust granted after launch,
// the system prompt and the alert without trust, a tap that cannot be installed, and the quiet
// pass when everything is in place.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

using nlohmann::json;

// The reader's profile with both buttons at (0.5, 0.5): both arrows click (500, 500).
const ProfilePoints kBothAtTheCentre{RelativePoint{0.5, 0.5}, RelativePoint{0.5, 0.5}};
constexpr Point kArrowClick{500, 500};

// The three items that pass the gate, with what each shows once it has passed.
struct GatedItem {
    const char* title;
    const char* shownAfterPass;
};
const std::vector<GatedItem> kGatedItems = {
    {kTeachNext, kNextPrompt},
    {kTeachPrevious, kPreviousPrompt},
    {kCheckPermission, kPermissionReady},
};

// A reader with a profile on a desktop that has not (yet) granted trust, launched.
struct UntrustedLaunch {
    UntrustedLaunch() { agent.launchReader(kBothAtTheCentre, Trust::refused); }
    SimAgent agent;
    sim::SimDesktop& desktop = agent.desktop;
};

// ----- trust granted after launch -------------------------------------------------------------

TEST(PermissionGrantedLater, FirstGatedCommandInstallsTheTap) {
    for (const auto& item : kGatedItems) {
        SCOPED_TRACE(item.title);
        UntrustedLaunch launched;
        sim::SimDesktop& d = launched.desktop;
        ASSERT_FALSE(d.tapExists());
        EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), sim::Delivery::notDelivered);

        d.trusted = true;
        d.resetCounters();
        ASSERT_TRUE(d.pickMenuItem(item.title));
        EXPECT_TRUE(d.tapExists());
        EXPECT_TRUE(d.tapEnabled());
        EXPECT_EQ(d.counters.tapCreations, 1);
        EXPECT_TRUE(d.alerts().empty());
        EXPECT_EQ(d.panelText(), item.shownAfterPass);
        if (std::string_view(item.title) == kCheckPermission) {
            expectMessageFor(d, kPermissionReady, kPermissionReadySeconds);
            // From now on the arrows are translated.
            expectArrowClicks(d, kKeyRightArrow, kArrowClick);
            expectArrowClicks(d, kKeyLeftArrow, kArrowClick);
        }
    }
}

// ----- no trust -----------------------------------------------------------------------------

TEST(PermissionUntrusted, EveryGatedCommandPromptsAndAlertsAndDoesNothingElse) {
    for (const auto& item : kGatedItems) {
        SCOPED_TRACE(item.title);
        UntrustedLaunch launched;
        sim::SimDesktop& d = launched.desktop;
        const int promptsAtLaunch = d.trustPromptsShown();

        // What the user could see while the alert was up.
        struct AtAlert {
            int prompts = -1;
            int panelFronts = -1;
            bool teaching = true;
            bool dismissed = true;
        };
        std::vector<AtAlert> seen;
        d.onAlert = [&](const AlertContent&) {
            seen.push_back({d.trustPromptsShown(), d.panelOrderFronts(),
                            delegate->teachingAction.has_value(), d.alerts().back().dismissed});
        };

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(::testing::Message() << "pick " << round);
            ASSERT_TRUE(d.pickMenuItem(item.title));
            ASSERT_EQ(d.alerts().size(), static_cast<std::size_t>(round));
            ASSERT_EQ(seen.size(), static_cast<std::size_t>(round));

            const sim::ShownAlert& shown = d.alerts().back();
            EXPECT_EQ(shown.content.messageText, kAlertMessage);
            EXPECT_EQ(shown.content.informativeText, kAlertInformative);
            EXPECT_EQ(shown.content.buttonTitles, std::vector<std::string>{"Tamam"});
            EXPECT_TRUE(shown.dismissed);

            // The system prompt was asked for before the alert went up, and the command had
            // done nothing of its own yet.
            const AtAlert& at = seen.back();
            EXPECT_EQ(at.prompts, promptsAtLaunch + round);
            EXPECT_EQ(at.panelFronts, 0);
            EXPECT_FALSE(at.teaching);
            EXPECT_FALSE(at.dismissed);

            // Nor after it was dismissed.
            EXPECT_EQ(d.trustPromptsShown(), promptsAtLaunch + round);
            EXPECT_EQ(d.panelOrderFronts(), 0);
            EXPECT_FALSE(d.panelVisible());
            EXPECT_FALSE(d.tapExists());
            EXPECT_FALSE(delegate->teachingAction.has_value());
        }
    }
}

TEST(PermissionUntrusted, RefusedCommandLeavesAPendingTeachingAsItWas) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    agent.launchReader();
    ASSERT_TRUE(d.pickMenuItem(kTeachNext));
    const int fronts = d.panelOrderFronts();

    // Trust taken away while the tap is running.
    d.trusted = false;
    ASSERT_TRUE(d.pickMenuItem(kTeachPrevious));
    ASSERT_TRUE(d.pickMenuItem(kCheckPermission));
    EXPECT_EQ(d.alerts().size(), 2u);
    EXPECT_EQ(d.panelOrderFronts(), fronts);
    EXPECT_EQ(d.panelText(), kNextPrompt);

    // The click still teaches the next-page button.
    EXPECT_EQ(d.injectLeftMouseDown({300, 350}), sim::Delivery::passed);
    EXPECT_EQ(d.panelText(), kReaderSavedNext);
    const json profile = storedTable(d)["com.example.reader"];
    EXPECT_EQ(fractionsOf(profile["next"]), (json{{"x", 0.25}, {"y", 0.25}}));
    EXPECT_FALSE(profile.contains("previous"));
}

// ----- trusted, but the tap cannot be installed -------------------------------------------------

TEST(PermissionTapFailure, GateTellsAndRetriesUntilTheTapCanBeMade) {
    struct Case {
        const char* name;
        bool sim::SimDesktop::*failing;
    };
    const std::vector<Case> cases = {
        {"the tap is refused", &sim::SimDesktop::tapCreationSucceeds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader(kBothAtTheCentre);
        d.*c.failing = false;
        agent.launch();
        ASSERT_FALSE(d.tapExists());
        d.resetCounters();

        int attempts = 0;
        for (const auto& item : kGatedItems) {
            SCOPED_TRACE(item.title);
            ASSERT_TRUE(d.pickMenuItem(item.title));
            ++attempts;
            EXPECT_EQ(d.counters.tapCreations, attempts) << "each call tries again";
            EXPECT_FALSE(d.tapExists());
            EXPECT_FALSE(delegate->teachingAction.has_value());
            expectMessageFor(d, kTapFailed, kTapFailedSeconds);
        }
        EXPECT_TRUE(d.alerts().empty());
        EXPECT_EQ(d.counters.trustPromptRequests, 0);
        // An arrow meets no tap: nothing answers for the agent while it has none.
        EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), sim::Delivery::notDelivered);

        d.*c.failing = true;
        ASSERT_TRUE(d.pickMenuItem(kTeachNext));
        EXPECT_EQ(d.counters.tapCreations, attempts + 1);
        EXPECT_TRUE(d.tapExists());
        EXPECT_TRUE(d.tapEnabled());
        EXPECT_EQ(d.panelText(), kNextPrompt);
        EXPECT_TRUE(d.panelVisible());

        EXPECT_EQ(d.injectLeftMouseDown({300, 350}), sim::Delivery::passed);
        EXPECT_EQ(d.panelText(), kReaderSavedNext);
        expectArrowClicks(d, kKeyRightArrow, {300, 350});
    }
}

// ----- trusted with the tap in place --------------------------------------------------------------

TEST(PermissionReady, GatePassesAtOnceWithoutInstallingOrAsking) {
    for (const auto& item : kGatedItems) {
        SCOPED_TRACE(item.title);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.launchReader();
        ASSERT_TRUE(d.tapExists());
        d.resetCounters();

        ASSERT_TRUE(d.pickMenuItem(item.title));
        EXPECT_EQ(d.counters.tapCreations, 0);
        EXPECT_EQ(d.counters.trustPromptRequests, 0);
        EXPECT_EQ(d.taps().size(), 1u);
        EXPECT_TRUE(d.alerts().empty());
        EXPECT_EQ(d.panelOrderFronts(), 1);
        EXPECT_EQ(d.panelText(), item.shownAfterPass);
    }
}

}  // namespace
}  // namespace lumart::testing
