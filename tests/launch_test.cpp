// Start-up on the simulated desktop: trust at launch, the status item and its menu, the state a
// fresh launch starts from, and quitting.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

// The reader's window is at (100, 200), 800 x 600: next at (500, 500), previous at (180, 650).
const ProfilePoints kBothPoints{RelativePoint{0.1, 0.75}, RelativePoint{0.5, 0.5}};
// From the fractions in kBothPoints: x = 100 + 0.5 * 800 = 500 and y = 200 + 0.5 * 600 = 500. For
// previous, 100 + 0.1 * 800 = 180 and 200 + 0.75 * 600 = 650. kBothPoints gives previous first and
// next second, the reverse of the order here.
constexpr Point kNextClick{500, 500};
constexpr Point kPreviousClick{180, 650};

}  // namespace

// --- trust at launch -------------------------------------------------------------------------------

TEST(LaunchWithoutTrust, PromptsOnceAndLeavesEverythingElseAlone) {
    for (const bool withProfile : {false, true}) {
        SCOPED_TRACE(withProfile ? "with a stored profile" : "without profiles");
        SimAgent agent;
        auto& desktop = agent.desktop;
        agent.launchReader(withProfile ? std::optional(kBothPoints) : std::nullopt, Trust::refused);

        EXPECT_EQ(desktop.trustPromptsShown(), 1);
        EXPECT_FALSE(desktop.tapExists());
        EXPECT_FALSE(desktop.panelVisible());
        EXPECT_EQ(desktop.panelOrderFronts(), 0);
        EXPECT_TRUE(desktop.alerts().empty());
        EXPECT_EQ(desktop.counters.preferenceWrites, 0);
        // The menu is there all the same.
        EXPECT_EQ(desktop.menuItems().size(), 10u);

        // Arrows reach the reader untouched: there is no tap to see them.
        EXPECT_EQ(desktop.injectKeyDown(kKeyRightArrow), sim::Delivery::notDelivered);
        EXPECT_EQ(desktop.injectKeyDown(kKeyLeftArrow), sim::Delivery::notDelivered);
        expectNothingPosted(desktop);
    }
}

// Splits the late grant in two: passing time alone must not create the tap, and picking the
// permission entry must create it without a relaunch.
TEST(LaunchWithoutTrust, TrustGrantedLaterIsNotNoticedUntilThePermissionCheck) {
    SimAgent agent;
    auto& desktop = agent.desktop;
    agent.launchReader(kBothPoints, Trust::refused);

    desktop.trusted = true;
    desktop.advance(600);
    EXPECT_FALSE(desktop.tapExists());
    EXPECT_EQ(desktop.injectKeyDown(kKeyRightArrow), sim::Delivery::notDelivered);

    // ASSERT, since the checks that follow mean nothing if the entry could not be picked.
    ASSERT_TRUE(desktop.pickMenuItem(kCheckPermission));
    EXPECT_TRUE(desktop.tapExists());
    expectArrowClicks(desktop, kKeyRightArrow, kNextClick);
    // The one prompt is the one from launch; the permission check adds no second.
    EXPECT_EQ(desktop.trustPromptsShown(), 1);
}

TEST(LaunchWithTrust, TapAtOnceAndArrowsTranslatedImmediately) {
    SimAgent agent;
    auto& desktop = agent.desktop;
    agent.launchReader(kBothPoints);

    EXPECT_TRUE(desktop.tapExists());
    EXPECT_TRUE(desktop.tapEnabled());
    // Asked with the prompt, but a trusted process sees no prompt.
    EXPECT_EQ(desktop.trustPromptsShown(), 0);
    EXPECT_FALSE(desktop.panelVisible());
    EXPECT_TRUE(desktop.alerts().empty());

    // Both arrows are tried because their points differ, so a swap of next and previous would
    // show.
    expectArrowClicks(desktop, kKeyRightArrow, kNextClick);
    expectArrowClicks(desktop, kKeyLeftArrow, kPreviousClick);
}

// --- the status item --------------------------------------------------------------------------------

TEST(LaunchStatusItem, TheAgentShowsItsIconAndMenu) {
    SimAgent agent;
    agent.launch();
    ASSERT_TRUE(agent.desktop.hasStatusItem());
    EXPECT_EQ(agent.desktop.statusItemName(), "Lumart Yön");
    const auto items = agent.desktop.menuItems();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items.back().title, kQuit);
}

// A status bar that gives the icon no place is a broken system: the agent ends rather than run
// with no menu to quit it from.
TEST(LaunchStatusItemDeathTest, NoPlaceForTheIconEndsTheAgent) {
    SimAgent agent;
    agent.desktop.statusItemAvailable = false;
    EXPECT_DEATH(agent.launch(), "");
}

// --- the menu ---------------------------------------------------------------------------------------

struct MenuRow {
    const char* title;  // nullptr for a separator
    // Empty for separators and for the status line. The expected target is derived from it: a row
    // with an action must point at the delegate, one without must have no target.
    std::optional<MenuAction> action;
    const char* key;
    bool enabled;
};

TEST(LaunchMenu, TenEntriesInOrder) {
    SimAgent agent;
    agent.launch();

    const std::vector<MenuRow> expected = {
        {kStatusLoading, std::nullopt, "", false},
        {nullptr, std::nullopt, "", true},
        {kTeachNext, MenuAction::learnNext, "", true},
        {kTeachPrevious, MenuAction::learnPrevious, "", true},
        {nullptr, std::nullopt, "", true},
        {kSwitchOff, MenuAction::toggleEnabled, "", true},
        {kRemove, MenuAction::removeCurrentProfile, "", true},
        {nullptr, std::nullopt, "", true},
        {kCheckPermission, MenuAction::checkPermission, "", true},
        {kQuit, MenuAction::quit, "q", true},
    };

    // As they stand before the user has ever opened the menu.
    ASSERT_EQ(agent.desktop.menuOpenings(), 0);
    const auto items = agent.desktop.menuItems();
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        const auto& row = expected[i];
        const auto& item = items[i];
        EXPECT_EQ(item.separator, row.title == nullptr);
        if (row.title) {
            EXPECT_EQ(item.title, row.title);
        }
        EXPECT_EQ(item.action, row.action);
        EXPECT_EQ(item.keyEquivalent, row.key);
        if (!item.separator) {
            EXPECT_EQ(item.enabled, row.enabled);
        }
    }
}

TEST(LaunchMenu, NoMenuBeforeLaunch) {
    SimAgent agent;
    auto& delegate = agent.initOnly();

    EXPECT_FALSE(agent.desktop.hasStatusItem());
    EXPECT_TRUE(agent.desktop.menuItems().empty());

    struct FieldCase {
        const char* name;
        const MenuEntry& entry;
        const char* title;
        std::optional<MenuAction> action;
    };
    const std::vector<FieldCase> cases = {
        {"status line", delegate.statusMenuItem, kStatusLoading, std::nullopt},
        {"toggle", delegate.toggleMenuItem, kSwitchOff, MenuAction::toggleEnabled},
        {"remove", delegate.removeMenuItem, kRemove, MenuAction::removeCurrentProfile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.entry.title, c.title);
        EXPECT_EQ(c.entry.action, c.action);
        EXPECT_EQ(c.entry.keyEquivalent, "");
    }
    // Trusted, yet nothing is installed before launching.
    EXPECT_FALSE(agent.desktop.tapExists());
}

// Only the previous point is stored, so the status line reports ← ready and → missing. Opening the
// menu matters: before that the line still reads kStatusLoading. Entry 6, remove, is enabled
// although the profile is only half taught.
TEST(LaunchMenu, ProfilesStoredBeforeStartUpShowInTheMenu) {
    SimAgent agent;
    agent.launchReader(ProfilePoints{RelativePoint{0.1, 0.75}, std::nullopt});
    const auto items = agent.desktop.openMenu();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].title, "Okur: ← hazır, → eksik");
    EXPECT_TRUE(items[6].enabled);
}

// --- a fresh launch -----------------------------------------------------------------------------

TEST(LaunchFresh, StartsWithTranslationOnAndNoTeachingPending) {
    // Lives outside the inner block so that the preferences outlast the first agent, which is
    // destroyed before the second one is made.
    std::map<std::string, sim::PreferenceValue, std::less<>> stored;
    {
        SimAgent previousRun;
        auto& previous = previousRun.launchReader(kBothPoints);
        ASSERT_TRUE(previousRun.desktop.pickMenuItem(kSwitchOff));
        ASSERT_TRUE(previousRun.desktop.pickMenuItem(kTeachNext));
        // Switched off with a teaching pending when the run ends.
        ASSERT_FALSE(previous.isEnabled);
        // Together with the check above this proves the earlier run really ended in the unusual
        // state; otherwise the fresh defaults below would prove nothing.
        ASSERT_TRUE(previous.teachingAction.has_value());
        stored = previousRun.desktop.preferences;
    }

    SimAgent agent;
    auto& desktop = agent.desktop;
    // Copied in before launch(). No points are handed to this run, so the arrow check at the end
    // also shows that the profile came from these preferences.
    desktop.preferences = stored;
    agent.setUpReader();
    auto& fresh = agent.launch();
    EXPECT_TRUE(fresh.isEnabled);
    EXPECT_FALSE(fresh.teachingAction.has_value());

    // Entry 5 is the toggle; offering to switch off means translation is on.
    EXPECT_EQ(desktop.openMenu()[5].title, kSwitchOff);
    // The next click is not taken as a taught one: it passes, nothing is saved or confirmed.
    expectClickIsJustAClick(desktop, {300, 300});
    EXPECT_EQ(desktop.counters.preferenceWrites, 0);
    EXPECT_FALSE(desktop.panelVisible());
    // And the arrows are translated.
    expectArrowClicks(desktop, kKeyRightArrow, kNextClick);
}

// --- quitting ----------------------------------------------------------------------------------------

TEST(LaunchQuit, QuitTerminatesAndWritesNothing) {
    SimAgent agent;
    auto& desktop = agent.desktop;
    agent.launchReader();
    // A change made during the run is saved when it is made, not at quit.
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    desktop.injectLeftMouseDown({500, 500});
    const int writes = desktop.counters.preferenceWrites;
    // Exactly one write, from the taught click, gives the counts after quitting a known base.
    ASSERT_EQ(writes, 1);
    const auto bytes = desktop.storedData(kProfilesKey);
    desktop.advance(5);

    // Checked before the pick, so that the termination below can only come from the quit entry.
    EXPECT_FALSE(desktop.terminated());
    ASSERT_TRUE(desktop.pickMenuItem(kQuit));
    EXPECT_TRUE(desktop.terminated());
    EXPECT_EQ(desktop.counters.preferenceWrites, writes);
    // The count and the bytes are both compared: rewriting identical data would show only in the
    // count.
    EXPECT_EQ(desktop.storedData(kProfilesKey), bytes);
    EXPECT_FALSE(desktop.panelVisible());
    EXPECT_TRUE(desktop.alerts().empty());
}

}  // namespace lumart::testing
