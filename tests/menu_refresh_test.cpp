// What the status menu shows when the user opens it: the status line for the frontmost
// application, whether its profile can be removed, and the toggle's title; and that nothing
// changes while the menu stays closed.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

// Positions are zero-based and count separators too, because they index the same ten-element list
// that openMenu returns. Adding, removing or moving a menu entry means updating these constants
// and the expected size of 10.
constexpr std::size_t kStatusIndex = 0;
constexpr std::size_t kToggleIndex = 5;
constexpr std::size_t kRemoveIndex = 6;

// One stored profile entry with either point or both.
std::string entry(const std::string& key, const std::string& appName, bool previous, bool next) {
    // The first slot is the previous-page point and the second the next-page point. The
    // coordinates are fixed because the status line shows only whether a point exists. Wrapping
    // one branch in std::optional gives the conditional a common type with std::nullopt.
    return profileEntry(key, appName,
                        {previous ? std::optional(RelativePoint{0.1, 0.75}) : std::nullopt,
                         next ? std::optional(RelativePoint{0.5, 0.5}) : std::nullopt});
}

std::string table(const std::vector<std::string>& entries) { return profileTable(entries); }

// Every item but the remove item keeps the enabled state launch gave it.
void expectOtherEnabledStatesUntouched(const std::vector<sim::MenuItemView>& items) {
    // A failed ASSERT returns from this helper only, which is enough to protect the indexing
    // below; the calling test carries on.
    ASSERT_EQ(items.size(), 10u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The remove item is left out because its state follows the profile, so callers check it
        // themselves.
        if (i == kRemoveIndex || items[i].separator) continue;
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        // The status line must stay disabled and the rest enabled: index 0 expects false, index 5
        // (the toggle) expects true.
        EXPECT_EQ(items[i].enabled, i != kStatusIndex);
    }
}

}  // namespace

// The rows are brace-initialized by position, so the order of these members must match the order
// of the values in each row.
struct RefreshCase {
    const char* name;
    std::optional<RunningApplication> frontmost;  // nothing: no frontmost application
    std::string storedTable;                      // empty: nothing stored
    std::string statusLine;
    bool removeEnabled;
};

TEST(MenuRefresh, StatusLineAndRemoveItemFollowTheFrontmostApplication) {
    // The four applications share one process identifier and differ only in bundle identifier or
    // name. A changed status line can thus be traced to one of those two inputs.
    const RunningApplication reader{501, std::string("com.example.reader"), std::string("Okur")};
    const RunningApplication nameless{501, std::string("com.example.reader"), std::nullopt};
    const RunningApplication noBundle{501, std::nullopt, std::string("Okur")};
    const RunningApplication renamed{501, std::string("com.example.reader"),
                                     std::string("Lumart Kitaplık")};

    // The text before the colon comes from the running application's name, or "Açık uygulama"
    // without one; the rest comes from the stored profile, previous button first. Removal depends
    // on the profile existing, not on its points: a profile without points reads "← eksik, →
    // eksik" and can still be removed.
    const std::vector<RefreshCase> cases = {
        {"both points", reader, table({entry("com.example.reader", "Okur", true, true)}),
         "Okur: ← hazır, → hazır", true},
        {"only previous", reader, table({entry("com.example.reader", "Okur", true, false)}),
         "Okur: ← hazır, → eksik", true},
        {"only next", reader, table({entry("com.example.reader", "Okur", false, true)}),
         "Okur: ← eksik, → hazır", true},
        {"profile without points", reader,
         table({entry("com.example.reader", "Okur", false, false)}), "Okur: ← eksik, → eksik",
         true},
        {"no profile for this application", reader,
         table({entry("com.example.other", "Başka", true, true)}), "Okur: henüz tanıtılmadı",
         false},
        {"nothing stored at all", reader, "", "Okur: henüz tanıtılmadı", false},
        {"no localized name, with profile", nameless,
         table({entry("com.example.reader", "Okur", true, true)}),
         "Açık uygulama: ← hazır, → hazır", true},
        {"no localized name, no profile", nameless, "", "Açık uygulama: henüz tanıtılmadı", false},
        {"no bundle identifier: looked up under the empty key", noBundle,
         table({entry("", "Adsız", false, true), entry("com.example.reader", "Okur", true, true)}),
         "Okur: ← eksik, → hazır", true},
        {"no bundle identifier, nothing under the empty key", noBundle,
         table({entry("com.example.reader", "Okur", true, true)}), "Okur: henüz tanıtılmadı",
         false},
        {"no frontmost application: looked up under the empty key", std::nullopt,
         table({entry("", "Adsız", true, false)}), "Açık uygulama: ← hazır, → eksik", true},
        {"no frontmost application, nothing under the empty key", std::nullopt,
         table({entry("com.example.reader", "Okur", true, true)}),
         "Açık uygulama: henüz tanıtılmadı", false},
        {"running name differs from the stored one", renamed,
         table({entry("com.example.reader", "Okur", false, true)}),
         "Lumart Kitaplık: ← eksik, → hazır", true},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new agent for each row keeps applications and stored profiles of one row from reaching
        // the next.
        SimAgent agent;
        auto& desktop = agent.desktop;
        // Rows without a frontmost application register none at all, so nothing can come to the
        // front by accident.
        if (c.frontmost) {
            desktop.addApplication(*c.frontmost);
            desktop.addWindow(c.frontmost->processIdentifier, SimAgent::kReaderFrame);
            desktop.bringToFront(c.frontmost->processIdentifier);
        }
        // The table has to be in place before launch. An empty string skips the call, so "nothing
        // stored" differs from storing a table with no entries.
        if (!c.storedTable.empty()) agent.storeTable(c.storedTable);
        agent.launch();

        const auto items = desktop.openMenu();
        // Here the ASSERT sits in the test body, so a wrong size ends the whole test, including
        // the remaining rows.
        ASSERT_EQ(items.size(), 10u);
        EXPECT_EQ(items[kStatusIndex].title, c.statusLine);
        EXPECT_EQ(items[kRemoveIndex].enabled, c.removeEnabled);
        EXPECT_EQ(items[kRemoveIndex].title, kRemove);
        EXPECT_EQ(items[kToggleIndex].title, kSwitchOff);
        expectOtherEnabledStatesUntouched(items);
        // A disabled remove item cannot be picked.
        EXPECT_EQ(desktop.pickMenuItem(kRemove), c.removeEnabled);
    }
}

TEST(MenuRefresh, FirstOpeningReplacesThePlaceholder) {
    SimAgent agent;
    agent.launchReader();
    // menuItems reads the menu without opening it, so the text set at launch is still visible
    // here.
    EXPECT_EQ(agent.desktop.menuItems()[kStatusIndex].title, kStatusLoading);

    const auto shown = agent.desktop.openMenu();
    EXPECT_EQ(shown[kStatusIndex].title, "Okur: henüz tanıtılmadı");
    EXPECT_FALSE(shown[kStatusIndex].enabled);
    // The new text must stay in the menu itself, not just in the list that openMenu returned.
    EXPECT_EQ(agent.desktop.menuItems()[kStatusIndex].title, "Okur: henüz tanıtılmadı");
}

TEST(MenuRefresh, ToggleTitleFollowsTranslationAtTheNextOpening) {
    SimAgent agent;
    agent.launchReader();
    auto& desktop = agent.desktop;
    EXPECT_EQ(desktop.openMenu()[kToggleIndex].title, kSwitchOff);

    ASSERT_TRUE(desktop.pickMenuItem(kSwitchOff));
    // Closed: the title stays until the menu opens again.
    EXPECT_EQ(desktop.menuItems()[kToggleIndex].title, kSwitchOff);
    auto items = desktop.openMenu();
    EXPECT_EQ(items[kToggleIndex].title, kSwitchOn);
    expectOtherEnabledStatesUntouched(items);

    // Items are picked by their current title, so this works only because the menu was reopened
    // after switching off.
    ASSERT_TRUE(desktop.pickMenuItem(kSwitchOn));
    EXPECT_EQ(desktop.menuItems()[kToggleIndex].title, kSwitchOn);
    EXPECT_EQ(desktop.openMenu()[kToggleIndex].title, kSwitchOff);
    // The old title is gone from the menu while translation is on.
    EXPECT_FALSE(desktop.pickMenuItem(kSwitchOn));
}

TEST(MenuRefresh, TeachingAndRemovingShowOnlyAtTheNextOpening) {
    SimAgent agent;
    agent.launchReader();
    auto& desktop = agent.desktop;

    // Teach the next-page button: pick the item, then click inside the reader's window.
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    // A pending teaching changes nothing in the menu.
    auto items = desktop.openMenu();
    EXPECT_EQ(items[kStatusIndex].title, "Okur: henüz tanıtılmadı");
    EXPECT_EQ(items[kToggleIndex].title, kSwitchOff);
    // The reader's window spans x 100 to 900 and y 200 to 800, so (500, 500) is its centre. The
    // click teaches the button and still passes through.
    EXPECT_EQ(desktop.injectLeftMouseDown({500, 500}), sim::Delivery::passed);
    // The profile exists by now, but a closed menu must keep both the old line and the disabled
    // remove item.
    items = desktop.menuItems();
    EXPECT_EQ(items[kStatusIndex].title, "Okur: henüz tanıtılmadı");
    EXPECT_FALSE(items[kRemoveIndex].enabled);

    items = desktop.openMenu();
    EXPECT_EQ(items[kStatusIndex].title, "Okur: ← eksik, → hazır");
    EXPECT_TRUE(items[kRemoveIndex].enabled);

    // Then the previous-page button.
    ASSERT_TRUE(desktop.pickMenuItem(kTeachPrevious));
    // This is the point (0.1, 0.75) of the window: 100 + 0.1 × 800 = 180 and 200 + 0.75 × 600 =
    // 650.
    EXPECT_EQ(desktop.injectLeftMouseDown({180, 650}), sim::Delivery::passed);
    EXPECT_EQ(desktop.menuItems()[kStatusIndex].title, "Okur: ← eksik, → hazır");
    EXPECT_EQ(desktop.openMenu()[kStatusIndex].title, "Okur: ← hazır, → hazır");

    // Remove the profile: the line keeps the old text until the menu opens again.
    ASSERT_TRUE(desktop.pickMenuItem(kRemove));
    items = desktop.menuItems();
    EXPECT_EQ(items[kStatusIndex].title, "Okur: ← hazır, → hazır");
    EXPECT_TRUE(items[kRemoveIndex].enabled);

    items = desktop.openMenu();
    // Removal drops the whole profile, so the line says "henüz tanıtılmadı" rather than listing
    // two missing points.
    EXPECT_EQ(items[kStatusIndex].title, "Okur: henüz tanıtılmadı");
    EXPECT_FALSE(items[kRemoveIndex].enabled);
    expectOtherEnabledStatesUntouched(items);
}

TEST(MenuRefresh, SwitchingApplicationsShowsAtTheNextOpening) {
    SimAgent agent;
    auto& desktop = agent.desktop;
    // The reader is set up without launching, which leaves room to add the second application and
    // the table first.
    agent.setUpReader();
    desktop.addApplication({777, std::string("com.example.notes"), std::string("Notlar")});
    desktop.addWindow(777, {50, 50, 400, 300});
    agent.storeTable(table({entry("com.example.reader", "Okur", true, true)}));
    agent.launch();
    // Adding the second application did not bring it to the front, so the reader is still the one
    // described.
    EXPECT_EQ(desktop.openMenu()[kStatusIndex].title, "Okur: ← hazır, → hazır");

    desktop.bringToFront(777);
    auto items = desktop.menuItems();
    EXPECT_EQ(items[kStatusIndex].title, "Okur: ← hazır, → hazır");
    EXPECT_TRUE(items[kRemoveIndex].enabled);

    items = desktop.openMenu();
    EXPECT_EQ(items[kStatusIndex].title, "Notlar: henüz tanıtılmadı");
    EXPECT_FALSE(items[kRemoveIndex].enabled);

    // Switching away must not touch the stored profile: coming back shows the same line and
    // enables removal again.
    desktop.bringToFront(SimAgent::kReaderPID);
    items = desktop.openMenu();
    EXPECT_EQ(items[kStatusIndex].title, "Okur: ← hazır, → hazır");
    EXPECT_TRUE(items[kRemoveIndex].enabled);
}

}  // namespace lumart::testing
