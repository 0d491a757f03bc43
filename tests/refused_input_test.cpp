// A reader whose window takes no input from the agent (on Windows, one running elevated while
// the agent is not): the system would drop the click, so an arrow passes and a teaching stores
// nothing, and the panel says why in one line.
#include <gtest/gtest.h>

#include <string>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

const ProfilePoints kBothPoints{RelativePoint{0.1, 0.5}, RelativePoint{0.9, 0.5}};
constexpr Point kNextClick{820, 500};  // (100 + 0.9 * 800, 200 + 0.5 * 600)

void setReaderRefusesInput(sim::SimDesktop& desktop, bool refuses) {
    for (auto& window : desktop.windows) {
        if (window.ownerPID == SimAgent::kReaderPID) window.refusesInput = refuses;
    }
}

TEST(RefusedInput, AnArrowForAWindowThatRefusesTheAgentPassesAndThePanelSaysWhy) {
    struct Case {
        const char* name;
        KeyCode key;
    };
    const Case cases[] = {{"RIGHT", kKeyRightArrow}, {"LEFT", kKeyLeftArrow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        agent.setUpReader(kBothPoints);
        setReaderRefusesInput(d, true);
        agent.launch();
        d.drainMainQueue();
        d.clearRecords();

        expectArrowPasses(d, c.key);
        EXPECT_EQ(d.droppedClicks(), 0);  // nothing was even tried
        expectMessageFor(d, kReaderRefusesInput, kRefusesInputSeconds);
        // Still nothing stored is lost: the profile waits for the reader to take input again.
        EXPECT_TRUE(storedTable(d).contains(SimAgent::kReaderBundle));
    }
}

TEST(RefusedInput, TheSameReaderTakingInputAgainIsClickedAgain) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    agent.setUpReader(kBothPoints);
    setReaderRefusesInput(d, true);
    agent.launch();
    d.drainMainQueue();
    expectArrowPasses(d, kKeyRightArrow);
    d.advance(kRefusesInputSeconds + 1);

    // Started again without elevation.
    setReaderRefusesInput(d, false);
    d.clearRecords();
    expectArrowClicks(d, kKeyRightArrow, kNextClick);
    EXPECT_FALSE(d.panelVisible());
}

TEST(RefusedInput, ATeachingClickOnAWindowThatRefusesTheAgentStoresNothingAndSaysWhy) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    agent.setUpReader();
    setReaderRefusesInput(d, true);
    agent.launch();
    d.drainMainQueue();
    const int writesBefore = d.counters.preferenceWrites;

    ASSERT_TRUE(d.pickMenuItem(kTeachNext));
    EXPECT_EQ(d.panelText(), kNextPrompt);
    // The user's own click goes on to the reader: only the agent's are dropped.
    EXPECT_EQ(d.injectLeftMouseDown(Point{300, 350}), sim::Delivery::passed);
    EXPECT_EQ(d.counters.preferenceWrites, writesBefore);
    EXPECT_EQ(d.storedData(kProfilesKey), std::nullopt);
    expectMessageFor(d, kReaderRefusesInput, kRefusesInputSeconds);
    // The teaching is over: the arrows pass as before, with nothing to say.
    d.clearRecords();
    expectArrowPasses(d, kKeyRightArrow);
    d.drainMainQueue();
    EXPECT_FALSE(d.panelVisible());
}

TEST(RefusedInput, TheSystemDropsAClickPostedOntoAWindowThatRefusesIt) {
    SimAgent agent;
    sim::SimDesktop& d = agent.desktop;
    agent.setUpReader(kBothPoints);
    agent.launch();
    d.drainMainQueue();
    d.clearRecords();
    // The reader is elevated between the core's look at its window and the click.
    EXPECT_EQ(d.injectKeyDown(kKeyRightArrow), sim::Delivery::swallowed);
    setReaderRefusesInput(d, true);
    d.drainMainQueue();
    for (const auto& posted : d.postedEvents()) {
        EXPECT_NE(posted.type, sim::quartz::kEventLeftMouseDown);
        EXPECT_NE(posted.type, sim::quartz::kEventLeftMouseUp);
    }
    EXPECT_EQ(d.droppedClicks(), 2);  // the press and the release
}

}  // namespace
}  // namespace lumart::testing
