/*
 * Starts a simulated agent with a stored point at the middle of the reader and presses the right
 * arrow. The key is swallowed, and two events appear once the main queue is drained.
 */
#include <gtest/gtest.h>

#include "sim_agent.h"

namespace lumart::testing {

TEST(Smoke, ArrowBecomesClick) {
    SimAgent agent;
    agent.addReader();
    agent.desktop.setStoredData("LumartYon.profiles.v1",
        R"({"com.example.reader":{"bundleIdentifier":"com.example.reader","appName":"Okur","next":{"x":0.5,"y":0.5}}})");
    agent.launch();
    EXPECT_EQ(agent.desktop.injectKeyDown(kKeyRightArrow), sim::Delivery::swallowed);
    agent.desktop.drainMainQueue();
    ASSERT_EQ(agent.desktop.postedEvents().size(), 2u);
    // With the reader's 800 by 600 frame at (100, 200), 0.5 gives 100 + 400 = 500 and 200 + 300 =
    // 500.
    EXPECT_EQ(agent.desktop.postedEvents()[0].location, (Point{500, 500}));
}

}  // namespace lumart::testing
