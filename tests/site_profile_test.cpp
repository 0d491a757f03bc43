// A browser taught on one site: its arrows turn pages on that site alone and pass on every
// other, following the page the browser shows (a tab switch, a link followed). What the desktop
// says of the page's site is all the core goes by; an application the desktop names no page of,
// and every table stored before, keep the profiles they had.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

using sim::Delivery;

constexpr ProcessID kBrowserPID = 601;
constexpr const char* kBrowser = "Chromium";
constexpr Rect kBrowserFrame{100, 200, 800, 600};
constexpr Point kNextButton{820, 500};       // 0.9, 0.5 of the frame
constexpr Point kPreviousButton{180, 500};   // 0.1, 0.5
constexpr Point kOtherNextButton{500, 260};  // 0.5, 0.1: where an application-wide one sits
constexpr const char* kSiteA = "localhost";
constexpr const char* kSiteB = "127.0.0.1";

struct Lines final : DecisionLog {
    void log(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

std::string statusLine(sim::SimDesktop& desktop) { return desktop.openMenu().front().title; }

bool removeEnabled(sim::SimDesktop& desktop) {
    for (const auto& item : desktop.openMenu()) {
        if (item.title == kRemove) return item.enabled;
    }
    return false;
}

// A stored member as an older version wrote it, under `name`.
std::string member(const std::string& name, const std::string& identifier, const char* next) {
    return "\"" + name + "\":{\"appName\":\"Chromium\",\"bundleIdentifier\":\"" + identifier +
           "\",\"next\":" + next + "}";
}
constexpr const char* kSiteNext = "{\"x\":0.9,\"y\":0.5}";
constexpr const char* kAppWideNext = "{\"x\":0.5,\"y\":0.1}";

class SiteProfileTest : public ::testing::Test {
protected:
    // The browser in front showing a page of site A, the table `table` stored.
    void launch(std::optional<std::string> table = std::nullopt, bool bindsKeys = false) {
        agent.reset();  // one agent at a time holds the entry point's globals
        agent.emplace();
        sim::SimDesktop& d = agent->desktop;
        d.decisionLog = &log;
        d.bindsArrowsBeforeTheyArrive = bindsKeys;
        d.trusted = true;
        d.addApplication({kBrowserPID, std::string(kBrowser), std::string(kBrowser)});
        d.addWindow(kBrowserPID, kBrowserFrame, 0, std::string(kBrowser));
        d.bringToFront(kBrowserPID);
        d.setPageSite(kBrowserPID, kSiteA);
        if (table) agent->storeTable(*table);
        agent->launch();
        d.clearRecords();
        log.lines.clear();
    }

    void teach(const char* command, Point where) {
        ASSERT_TRUE(agent->desktop.pickMenuItem(command));
        agent->desktop.injectLeftMouseDown(where);
    }

    Lines log;
    std::optional<SimAgent> agent;
};

}  // namespace

// Taught on A: RIGHT clicks on A, passes on B after a tab switch, clicks again back on A. On a
// desktop that binds keys the core wants RIGHT on A alone, so on B it never reaches the agent->
TEST_F(SiteProfileTest, ABrowserTaughtOnOneSiteTurnsPagesThereAlone) {
    for (const bool bindsKeys : {false, true}) {
        SCOPED_TRACE(bindsKeys ? "a desktop that binds keys" : "a desktop that hands on every key");
        launch(std::nullopt, bindsKeys);
        sim::SimDesktop& d = agent->desktop;
        teach(kTeachNext, kNextButton);
        EXPECT_EQ(d.panelText(), "Chromium (localhost) için → kaydedildi");
        struct Step {
            const char* name;
            std::optional<std::string> site;
            bool rightClicks;
            const char* status;
        };
        const std::vector<Step> steps = {
            {"on A", kSiteA, true, "Chromium (localhost): ← eksik, → hazır"},
            {"a tab of B in front", kSiteB, false, "Chromium (127.0.0.1): henüz tanıtılmadı"},
            {"back on A", kSiteA, true, "Chromium (localhost): ← eksik, → hazır"},
            {"a page the desktop names no site of", std::nullopt, false,
             "Chromium: henüz tanıtılmadı"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            d.setPageSite(kBrowserPID, step.site);
            d.clearRecords();
            log.lines.clear();
            if (bindsKeys) {
                EXPECT_EQ(d.taps().back().wantedArrows, (WantedArrows{false, step.rightClicks}));
            }
            if (step.rightClicks) {
                expectArrowClicks(d, kKeyRightArrow, kNextButton);
            } else if (bindsKeys) {
                EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), Delivery::notDelivered);
                expectNothingPosted(d);
            } else {
                expectArrowPasses(d, kKeyRightArrow);
                EXPECT_EQ(log.lines,
                          std::vector<std::string>{
                              std::string("RIGHT passed: nothing is learned for Chromium") +
                              (step.site ? " on " + *step.site : "")});
            }
            EXPECT_EQ(statusLine(d), step.status);
        }
        // Stored under a name of its own, with the members every version reads.
        const auto stored = storedTable(d);
        ASSERT_TRUE(stored.contains("Chromium @ localhost")) << stored.dump();
        EXPECT_FALSE(stored.contains("Chromium"));
        EXPECT_EQ(stored["Chromium @ localhost"]["bundleIdentifier"], "Chromium");
        EXPECT_EQ(stored["Chromium @ localhost"]["appName"], "Chromium");
        EXPECT_EQ(fractionsOf(stored["Chromium @ localhost"]["next"]),
                  (nlohmann::json{{"x", 0.9}, {"y", 0.5}}));
    }
}

// Tables stored before keep their meaning, and one site's profile stands in for the
// application's whole profile on that site only: both buttons, the application's own on every
// other site.
TEST_F(SiteProfileTest, StoredTablesKeepTheirMeaningAndASiteProfileWinsOnItsSite) {
    struct Site {
        std::optional<std::string> site;
        std::optional<Point> rightClick;  // nothing: RIGHT passes
        const char* status;
    };
    struct Case {
        const char* name;
        std::string table;
        std::vector<Site> sites;
    };
    const std::string appWide = member("Chromium", "Chromium", kAppWideNext);
    const std::string siteA = member("Chromium @ localhost", "Chromium", kSiteNext);
    const std::vector<Case> cases = {
        {"an application profile without a site, as stored before",
         "{" + appWide + "}",
         {{kSiteA, kOtherNextButton, "Chromium: ← eksik, → hazır"},
          {kSiteB, kOtherNextButton, "Chromium: ← eksik, → hazır"},
          {std::nullopt, kOtherNextButton, "Chromium: ← eksik, → hazır"}}},
        {"both an application-wide and a site profile",
         "{" + appWide + "," + siteA + "}",
         {{kSiteA, kNextButton, "Chromium (localhost): ← eksik, → hazır"},
          {kSiteB, kOtherNextButton, "Chromium: ← eksik, → hazır"},
          {std::nullopt, kOtherNextButton, "Chromium: ← eksik, → hazır"}}},
        {"a member whose name is its own application's, not a site's",
         "{" + member("Chromium @ localhost", "Chromium @ localhost", kSiteNext) + "}",
         {{kSiteA, std::nullopt, "Chromium (localhost): henüz tanıtılmadı"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(c.table);
        for (const Site& s : c.sites) {
            SCOPED_TRACE(s.site.value_or("no site"));
            agent->desktop.setPageSite(kBrowserPID, s.site);
            if (s.rightClick) {
                expectArrowClicks(agent->desktop, kKeyRightArrow, *s.rightClick);
            } else {
                expectArrowPasses(agent->desktop, kKeyRightArrow);
            }
            EXPECT_EQ(statusLine(agent->desktop), s.status);
        }
    }
}

// Deleting on a site forgets that site's profile, which the status line showed, and keeps the
// application's own; then deleting again forgets that one too.
TEST_F(SiteProfileTest, DeletingForgetsTheProfileTheStatusLineShows) {
    launch("{" + member("Chromium", "Chromium", kAppWideNext) + "," +
           member("Chromium @ localhost", "Chromium", kSiteNext) + "}");
    sim::SimDesktop& d = agent->desktop;
    ASSERT_TRUE(d.pickMenuItem(kRemove));
    EXPECT_EQ(d.panelText(), kRemoved);
    EXPECT_EQ(statusLine(d), "Chromium: ← eksik, → hazır");
    expectArrowClicks(d, kKeyRightArrow, kOtherNextButton);
    auto stored = storedTable(d);
    EXPECT_TRUE(stored.contains("Chromium"));
    EXPECT_FALSE(stored.contains("Chromium @ localhost"));

    ASSERT_TRUE(d.pickMenuItem(kRemove));
    EXPECT_EQ(statusLine(d), "Chromium (localhost): henüz tanıtılmadı");
    EXPECT_FALSE(removeEnabled(d));
    expectArrowPasses(d, kKeyRightArrow);
    EXPECT_EQ(storedTable(d), nlohmann::json::object());
}

// Both buttons of a site: LEFT and RIGHT each click the one taught for it, and teaching the same
// site again updates its profile; a second site gets its own.
TEST_F(SiteProfileTest, EachSiteKeepsItsOwnButtons) {
    launch();
    sim::SimDesktop& d = agent->desktop;
    teach(kTeachNext, kNextButton);
    teach(kTeachPrevious, kPreviousButton);
    EXPECT_EQ(d.panelText(), "Chromium (localhost) için ← kaydedildi");
    d.setPageSite(kBrowserPID, kSiteB);
    teach(kTeachNext, kOtherNextButton);
    EXPECT_EQ(d.panelText(), "Chromium (127.0.0.1) için → kaydedildi");
    d.clearRecords();
    expectArrowClicks(d, kKeyRightArrow, kOtherNextButton);
    expectArrowPasses(d, kKeyLeftArrow);
    d.setPageSite(kBrowserPID, kSiteA);
    expectArrowClicks(d, kKeyRightArrow, kNextButton);
    expectArrowClicks(d, kKeyLeftArrow, kPreviousButton);
    const auto stored = storedTable(d);
    EXPECT_EQ(stored.size(), 2u) << stored.dump();
}

// An application with no profile of any site is never asked about its page on the key path.
TEST_F(SiteProfileTest, AnApplicationWithoutSiteProfilesIsNotAskedAboutItsPage) {
    launch("{" + member("Chromium", "Chromium", kAppWideNext) + "}");
    sim::SimDesktop& d = agent->desktop;
    d.addApplication({777, std::string("com.example.notes"), std::string("Notlar")});
    d.addWindow(777, Rect{40, 40, 600, 400});
    for (const ProcessID front : {kBrowserPID, ProcessID{777}}) {
        SCOPED_TRACE(front);
        d.bringToFront(front);
        d.resetCounters();
        if (front == kBrowserPID) {
            expectArrowClicks(d, kKeyRightArrow, kOtherNextButton);
        } else {
            expectArrowPasses(d, kKeyRightArrow);
        }
        EXPECT_EQ(d.counters.pageSiteQueries, 0);
    }
}

}  // namespace lumart::testing
