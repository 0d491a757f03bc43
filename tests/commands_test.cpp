// The status menu's commands as the user picks them: the translation switch, deleting the
// frontmost application's profile, the permission check and quitting, and how the switch and
// the teach commands interact with a pending teaching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

using nlohmann::json;

// The reader's profile with both buttons: previous at (300, 500), next at (700, 500) on screen.
const ProfilePoints kBothPoints{RelativePoint{0.25, 0.5}, RelativePoint{0.75, 0.5}};
const std::string kReaderProfile = readerTable(kBothPoints);
constexpr Point kPreviousClick{300, 500};
constexpr Point kNextClick{700, 500};
constexpr Point kOnTheReader{500, 650};  // (0.5, 0.75) of the reader's frame

std::string toggleTitle(sim::SimDesktop& desktop) {
    for (const auto& item : desktop.openMenu()) {
        if (item.action == MenuAction::toggleEnabled) return item.title;
    }
    return "<no toggle item>";
}

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override { agent.setUpReader(kBothPoints); }

    SimAgent agent;
    sim::SimDesktop& desktop = agent.desktop;
};

// ----- the translation switch -----------------------------------------------------------------

// Each pick flips translation, says so, and the toggle's title follows at the next opening.
// The tap stays as it was; only the handler lets the keys through.
TEST_F(CommandsTest, SwitchTurnsTranslationOffAndOnAgain) {
    agent.launch();
    struct Step {
        const char* item;
        const char* message;
        bool translating;
        const char* titleAfter;
    };
    const std::vector<Step> steps = {
        {kSwitchOff, kSwitchedOff, false, kSwitchOn},
        {kSwitchOn, kSwitchedOn, true, kSwitchOff},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item);
        ASSERT_TRUE(desktop.pickMenuItem(step.item));
        expectMessageFor(desktop, step.message, kSwitchSeconds);
        if (step.translating) {
            expectArrowClicks(desktop, kKeyRightArrow, kNextClick);
            expectArrowClicks(desktop, kKeyLeftArrow, kPreviousClick);
        } else {
            expectArrowPasses(desktop, kKeyRightArrow);
            expectArrowPasses(desktop, kKeyLeftArrow);
        }
        EXPECT_TRUE(desktop.tapEnabled());
        EXPECT_EQ(desktop.taps().size(), 1u);
        EXPECT_EQ(toggleTitle(desktop), step.titleAfter);
    }
}

TEST_F(CommandsTest, SwitchNeedsNeitherTrustNorTap) {
    desktop.trusted = false;
    agent.launch();
    ASSERT_FALSE(desktop.tapExists());
    desktop.resetCounters();

    ASSERT_TRUE(desktop.pickMenuItem(kSwitchOff));
    EXPECT_EQ(desktop.panelText(), kSwitchedOff);
    ASSERT_TRUE(desktop.pickMenuItem(kSwitchOn));
    EXPECT_EQ(desktop.panelText(), kSwitchedOn);

    EXPECT_TRUE(desktop.alerts().empty());
    EXPECT_EQ(desktop.counters.trustChecks, 0);
    EXPECT_EQ(desktop.counters.trustPromptRequests, 0);
    EXPECT_EQ(desktop.counters.tapCreations, 0);
    EXPECT_FALSE(desktop.tapExists());
}

TEST(CommandsSwitch, SwitchingEitherWayAbandonsAPendingTeaching) {
    struct Case {
        const char* name;
        bool startOff;
        const char* item;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"switching off", false, kSwitchOff, kSwitchedOff},
        {"switching on", true, kSwitchOn, kSwitchedOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.launchReader(kBothPoints);
        if (c.startOff) {
            ASSERT_TRUE(d.pickMenuItem(kSwitchOff));
        }

        ASSERT_TRUE(d.pickMenuItem(kTeachNext));
        ASSERT_EQ(d.panelText(), kNextPrompt);
        ASSERT_TRUE(d.pickMenuItem(c.item));
        // The message replaces the prompt, and its hide takes the prompt away too.
        expectMessageFor(d, c.message, kSwitchSeconds);
        expectClickIsJustAClick(d, kOnTheReader);
        EXPECT_EQ(d.storedData(kProfilesKey), kReaderProfile);
    }
}

// ----- teach commands -------------------------------------------------------------------------

TEST_F(CommandsTest, TeachCommandReplacesAPendingOne) {
    agent.launch();
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    EXPECT_EQ(desktop.panelText(), kNextPrompt);
    ASSERT_TRUE(desktop.pickMenuItem(kTeachPrevious));
    EXPECT_EQ(desktop.panelText(), kPreviousPrompt);

    EXPECT_EQ(desktop.injectLeftMouseDown(kOnTheReader), sim::Delivery::passed);
    EXPECT_EQ(desktop.panelText(), kReaderSavedPrevious);
    const json profile = storedTable(desktop)["com.example.reader"];
    EXPECT_EQ(fractionsOf(profile["previous"]), (json{{"x", 0.5}, {"y", 0.75}}));
    EXPECT_EQ(fractionsOf(profile["next"]), (json{{"x", 0.75}, {"y", 0.5}}));

    // One click ended it; the next is not captured.
    expectClickIsJustAClick(desktop, kOnTheReader);
}

TEST_F(CommandsTest, TeachWhileSwitchedOffTeachesAndLeavesTranslationOff) {
    agent.launch();
    ASSERT_TRUE(desktop.pickMenuItem(kSwitchOff));
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    EXPECT_EQ(desktop.panelText(), kNextPrompt);
    EXPECT_EQ(toggleTitle(desktop), kSwitchOn);

    desktop.injectLeftMouseDown(kOnTheReader);
    EXPECT_EQ(desktop.panelText(), kReaderSavedNext);
    EXPECT_EQ(fractionsOf(storedTable(desktop)["com.example.reader"]["next"]),
              (json{{"x", 0.5}, {"y", 0.75}}));
    expectArrowPasses(desktop, kKeyRightArrow);
    EXPECT_EQ(toggleTitle(desktop), kSwitchOn);
}

// ----- deleting the frontmost application's profile -------------------------------------------

TEST(CommandsRemove, RemovesOnlyTheFrontmostApplicationsProfile) {
    const std::string notes =
        profileEntry("com.example.notes", "Notlar", {std::nullopt, RelativePoint{0.5, 0.5}});
    const std::string readerOnly = kReaderProfile;
    const std::string both = profileTable(
        {profileEntry(SimAgent::kReaderBundle, SimAgent::kReaderName, kBothPoints), notes});
    struct Case {
        const char* name;
        std::string stored;
        json remaining;
    };
    const std::vector<Case> cases = {
        {"the only profile", readerOnly, json::object()},
        {"one of two", both, json::parse("{" + notes + "}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader();
        agent.storeTable(c.stored);
        agent.launch();
        ASSERT_TRUE(storedTable(d).is_object()) << "fixture bytes do not parse";

        ASSERT_TRUE(d.pickMenuItem(kRemove));
        EXPECT_EQ(storedTable(d), c.remaining) << d.storedData(kProfilesKey).value_or("<none>");
        if (c.remaining.empty()) {
            EXPECT_EQ(d.storedData(kProfilesKey), "{}");
        }
        expectMessageFor(d, kRemoved, kRemovedSeconds);
        expectArrowPasses(d, kKeyRightArrow);
        expectArrowPasses(d, kKeyLeftArrow);
    }
}

TEST(CommandsRemove, RemovingWithoutAProfileStillSavesAndTells) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    agent.launchReader();
    // The menu offers no deletion for an application without a profile...
    EXPECT_FALSE(d.pickMenuItem(kRemove));
    EXPECT_EQ(d.counters.preferenceWrites, 0);

    // ...but the command itself does not look whether there was one.
    delegate->removeCurrentProfile();
    EXPECT_EQ(d.counters.preferenceWrites, 1);
    EXPECT_EQ(d.storedData(kProfilesKey), "{}");
    expectMessageFor(d, kRemoved, kRemovedSeconds);
}

TEST(CommandsRemove, AFailedSaveSaysTheDeletionIsNotKept) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    agent.launchReader(ProfilePoints{RelativePoint{0.1, 0.5}, RelativePoint{0.9, 0.5}});
    const auto stored = d.storedData(kProfilesKey);
    d.preferenceWritesFail = true;

    ASSERT_TRUE(d.pickMenuItem(kRemove));
    expectMessageFor(d, kRemovedNotSaved, kNotSavedSeconds);
    EXPECT_EQ(d.storedData(kProfilesKey), stored);  // the next start finds the profile again
    expectArrowPasses(d, kKeyRightArrow);           // but for this run it is gone
}

TEST(CommandsRemove, NoFrontmostBundleIdentifierMeansNothingHappens) {
    // A profile under the empty key keeps the menu item enabled in both cases, so the command
    // can be picked from the menu; it must not take the empty text as a bundle identifier.
    const std::string stored =
        R"({ "" : { "bundleIdentifier" : "", "appName" : "Adsız" }, )"
        R"("com.example.reader" : { "bundleIdentifier" : "com.example.reader", )"
        R"("appName" : "Okur", "next" : { "x" : 0.5, "y" : 0.5 } } })";
    struct Case {
        const char* name;
        void (*arrange)(sim::SimDesktop&);
    };
    const std::vector<Case> cases = {
        {"no frontmost application", [](sim::SimDesktop& d) { d.frontmostPID.reset(); }},
        {"frontmost application without bundle identifier",
         [](sim::SimDesktop& d) {
             d.addApplication({777, std::nullopt, std::string("Kimliksiz")});
             d.addWindow(777, {50, 50, 600, 400}, 0, std::string("Kimliksiz"));
             d.bringToFront(777);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader();
        agent.storeTable(stored);
        agent.launch();
        c.arrange(d);

        ASSERT_TRUE(d.pickMenuItem(kRemove));
        delegate->removeCurrentProfile();
        EXPECT_EQ(d.counters.preferenceWrites, 0);
        EXPECT_EQ(d.storedData(kProfilesKey), stored);
        EXPECT_EQ(d.panelOrderFronts(), 0);
        EXPECT_FALSE(d.panelVisible());

        // The reader's profile is still in memory.
        d.bringToFront(SimAgent::kReaderPID);
        expectArrowClicks(d, kKeyRightArrow, {500, 500});
    }
}

// ----- permission check and quit --------------------------------------------------------------

TEST_F(CommandsTest, PermissionCheckWithTrustAndTapOnlyTells) {
    agent.launch();
    ASSERT_TRUE(desktop.tapExists());
    desktop.resetCounters();

    ASSERT_TRUE(desktop.pickMenuItem(kCheckPermission));
    EXPECT_EQ(desktop.counters.tapCreations, 0);
    EXPECT_EQ(desktop.taps().size(), 1u);
    EXPECT_TRUE(desktop.alerts().empty());
    EXPECT_EQ(desktop.panelOrderFronts(), 1);
    expectMessageFor(desktop, kPermissionReady, kPermissionReadySeconds);
}

TEST_F(CommandsTest, QuitTerminatesWithoutWriting) {
    agent.launch();
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    desktop.resetCounters();
    ASSERT_TRUE(desktop.pickMenuItem(kQuit));
    EXPECT_TRUE(desktop.terminated());
    EXPECT_EQ(desktop.counters.preferenceWrites, 0);
    EXPECT_EQ(desktop.storedData(kProfilesKey), kReaderProfile);
}

}  // namespace
}  // namespace lumart::testing
