// Applications whose identifier or name is not UTF-8 (an X11 client's WM_CLASS is Latin-1, and a
// buggy client can set any bytes): teaching in them must not stop the table from being stored.
// The stored table's writer refuses a whole table as soon as one profile holds such a text, so
// without care this teaching and every later one, in any application, would be kept in memory
// only and lost at the next start. Window targets carry such texts as valid UTF-8 (each
// ill-formed byte becomes U+FFFD), and the menu looks profiles up the same way.
#include <gtest/gtest.h>

#include <string>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

constexpr ProcessID kLatinPID = 601;
constexpr ProcessID kOtherPID = 602;
constexpr Rect kLatinFrame{100, 100, 800, 600};
constexpr Rect kOtherFrame{0, 0, 1000, 700};
constexpr Point kLatinMiddle{500, 400};  // (0.5, 0.5) of kLatinFrame

TEST(NonUtf8Names, TeachingInAnAppWithALatin1NameIsStoredAndSurvivesARestart) {
    const std::string latinBundle = "org.example.g\xf6rsel";  // Latin-1 "ö"
    const std::string latinName = "G\xf6rsel";

    auto setUp = [&](SimAgent& agent) {
        agent.desktop.addApplication({kLatinPID, latinBundle, latinName});
        agent.desktop.addWindow(kLatinPID, kLatinFrame);
        agent.desktop.addApplication({kOtherPID, "com.example.other", "Diğer"});
        agent.desktop.addWindow(kOtherPID, kOtherFrame);
        agent.desktop.bringToFront(kLatinPID);
    };

    std::string stored;
    {
        SimAgent agent;
        setUp(agent);
        agent.launch();
        ASSERT_TRUE(agent.desktop.pickMenuItem(kTeachNext));
        EXPECT_EQ(agent.desktop.injectLeftMouseDown(kLatinMiddle), sim::Delivery::passed);
        // Then a teaching in another application, which must be stored too.
        agent.desktop.bringToFront(kOtherPID);
        ASSERT_TRUE(agent.desktop.pickMenuItem(kTeachPrevious));
        EXPECT_EQ(agent.desktop.injectLeftMouseDown({250, 175}), sim::Delivery::passed);

        const auto table = storedTable(agent.desktop);
        ASSERT_TRUE(table.is_object()) << "nothing was stored";
        EXPECT_EQ(table.size(), 2u);
        EXPECT_TRUE(table.contains("com.example.other"));
        stored = *agent.desktop.storedData(kProfilesKey);
    }

    // The next start reads both back: RIGHT in the Latin-1 application clicks where it was
    // taught.
    SimAgent restarted;
    setUp(restarted);
    restarted.desktop.setStoredData(kProfilesKey, stored);
    restarted.launch();
    expectArrowClicks(restarted.desktop, kKeyRightArrow, kLatinMiddle);

    // The menu finds the same profile, and deleting it deletes it.
    const auto items = restarted.desktop.openMenu();
    EXPECT_EQ(items.at(0).title, "G\xef\xbf\xbdrsel: \xe2\x86\x90 eksik, \xe2\x86\x92 hazır");
    ASSERT_TRUE(restarted.desktop.pickMenuItem(kRemove));
    EXPECT_FALSE(storedTable(restarted.desktop).contains("org.example.g\xef\xbf\xbdrsel"));
    expectArrowPasses(restarted.desktop, kKeyRightArrow);
}

}  // namespace
}  // namespace lumart::testing
