// Windows that their programs draw at a scale of their own (on Windows, a monitor at 150 %):
// a taught button is kept in the units the program draws in, and found again when the window
// goes to a monitor of another scale, where its program draws it anew.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

// Puts the reader's window at `frame`, drawn at `scale`.
void placeReader(sim::SimDesktop& desktop, Rect frame, double scale) {
    for (auto& window : desktop.windows) {
        if (window.ownerPID != SimAgent::kReaderPID) continue;
        window.bounds = frame;
        window.scale = scale;
    }
}

TEST(DrawingScale, AButtonTaughtAtOneScaleIsClickedWhereTheProgramDrawsItAtAnother) {
    struct Case {
        const char* name;
        Rect taughtFrame;
        double taughtScale;
        Rect laterFrame;
        double laterScale;
        Point taughtClick;
        Point expectedClick;
    };
    // A button 60 units from the right edge and 20 from the top, the window 800 x 600 units.
    const Case cases[] = {
        {"100 % to 150 %",
         {100, 200, 800, 600},
         1.0,
         {1920, 100, 1200, 900},
         1.5,
         {840, 220},
         {1920 + 1200 - 90, 100 + 30}},
        {"150 % to 100 %",
         {1920, 100, 1200, 900},
         1.5,
         {100, 200, 800, 600},
         1.0,
         {1920 + 1200 - 90, 100 + 30},
         {840, 220}},
        {"125 % to 200 %, wider there",
         {0, 0, 1000, 750},
         1.25,
         {2000, 0, 2000, 1200},
         2.0,
         {1000 - 75, 25},
         {2000 + 2000 - 120, 40}},
        {"the same scale, moved",
         {100, 200, 800, 600},
         1.0,
         {300, 100, 800, 600},
         1.0,
         {840, 220},
         {1040, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        // A laptop's screen and, to its right, a large monitor at another scale.
        d.monitors = std::vector<Rect>{{0, 0, 1920, 1080}, {1920, 0, 3840, 2160}};
        agent.setUpReader();
        placeReader(d, c.taughtFrame, c.taughtScale);
        agent.launch();
        d.drainMainQueue();

        ASSERT_TRUE(d.pickMenuItem(kTeachNext));
        EXPECT_EQ(d.injectLeftMouseDown(c.taughtClick), sim::Delivery::passed);
        expectMessageFor(d, kReaderSavedNext, kSavedSeconds);

        placeReader(d, c.laterFrame, c.laterScale);
        d.clearRecords();
        expectArrowClicks(d, kKeyRightArrow, c.expectedClick);
    }
}

TEST(DrawingScale, TheStoredTeachingIsInTheProgramsUnits) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    d.monitors = std::vector<Rect>{{0, 0, 1920, 1080}, {1920, 0, 3840, 2160}};
    agent.setUpReader();
    placeReader(d, {1920, 100, 1200, 900}, 1.5);
    agent.launch();
    d.drainMainQueue();
    ASSERT_TRUE(d.pickMenuItem(kTeachNext));
    EXPECT_EQ(d.injectLeftMouseDown({1920 + 1200 - 90, 100 + 30}), sim::Delivery::passed);

    const nlohmann::json next = storedTable(d)[SimAgent::kReaderBundle]["next"];
    EXPECT_EQ(fractionsOf(next), (nlohmann::json{{"x", 1110.0 / 1200}, {"y", 30.0 / 900}}));
    // The frame as the program draws it: 800 x 600, the click 740 and 20 in.
    const std::string stored = next.dump();
    EXPECT_NE(stored.find("800"), std::string::npos) << stored;
    EXPECT_NE(stored.find("740"), std::string::npos) << stored;
}

TEST(DrawingScale, AScaleThatCannotBeOneCountsAsNone) {
    for (double scale : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(scale);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader(ProfilePoints{std::nullopt, RelativePoint{0.9, 0.5}});
        placeReader(d, SimAgent::kReaderFrame, scale);
        agent.launch();
        d.drainMainQueue();
        d.clearRecords();
        expectArrowClicks(d, kKeyRightArrow, {820, 500});
    }
}

}  // namespace
}  // namespace lumart::testing
