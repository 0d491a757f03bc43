// The heads-up message panel as the user sees it on the simulated desktop: how it is built,
// when a message shows and hides on the virtual clock, and where the panel sits.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/hud_controller.h"
#include "platform/sim/sim_desktop.h"
#include "sim_agent.h"

namespace lumart::testing {

namespace {

// Moves the virtual clock to the absolute time `t`.
void advanceTo(sim::SimDesktop& desktop, double t) {
    ASSERT_GE(t, desktop.now());
    desktop.advance(t - desktop.now());
}

}  // namespace

// --- construction ------------------------------------------------------------------------------

// Whoever builds the controller, nothing shows until the first message, and nothing is pending.
TEST(HUDConstruction, NothingShowsBeforeTheFirstMessage) {
    struct Case {
        const char* name;
        bool throughTheAgent;
    };
    const std::vector<Case> cases = {{"the controller alone", false}, {"the agent launched", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& desktop = agent.desktop;
        std::optional<HUDController> alone;
        if (c.throughTheAgent) {
            agent.launch();
        } else {
            alone.emplace(desktop, desktop);
        }

        EXPECT_FALSE(desktop.panelVisible());
        EXPECT_EQ(desktop.panelOrderFronts(), 0);
        EXPECT_EQ(desktop.panelFrame(), (Rect{0, 0, 440, 72}));
        // No hide is pending; a launched agent has only the tap's trust check scheduled.
        EXPECT_EQ(desktop.pendingScheduledItems(), c.throughTheAgent ? 1u : 0u);
    }
}

// --- timing ----------------------------------------------------------------------------------------

struct TimedMessage {
    double at;  // absolute time of the show() call
    std::string text;
    std::optional<double> duration;
};

struct TimingCase {
    const char* name;
    std::vector<TimedMessage> messages;
    std::optional<double> hidesAt;  // absolute time; nothing: stays up for good
    std::string finalText;
};

TEST(HUDTiming, LatestMessageDecidesTextAndHide) {
    const std::vector<TimingCase> cases = {
        {"a shorter message replaces a longer one",
         {{0.0, "Birinci mesaj", 3.0}, {1.0, "İkinci mesaj", 1.5}},
         2.5,
         "İkinci mesaj"},
        {"a longer message replaces a shorter one: the first hide never runs",
         {{0.0, "Birinci mesaj", 1.5}, {1.0, "İkinci mesaj", 3.0}},
         4.0,
         "İkinci mesaj"},
        {"a message without duration cancels the pending hide",
         {{0.0, kSwitchedOff, 1.5}, {1.0, kNextPrompt, std::nullopt}},
         std::nullopt,
         kNextPrompt},
        {"a timed message after one without duration hides on its own time",
         {{0.0, kPreviousPrompt, std::nullopt}, {5.0, kReaderSavedPrevious, 2.0}},
         7.0,
         kReaderSavedPrevious},
        {"a lone message without duration stays up",
         {{0.0, kNextPrompt, std::nullopt}},
         std::nullopt,
         kNextPrompt},
        {"the same text again restarts the hide",
         {{0.0, kPermissionReady, 1.5}, {1.0, kPermissionReady, 1.5}},
         2.5,
         kPermissionReady},
        {"three messages: only the last hide counts",
         {{0.0, "Bir", 3.0}, {0.5, "İki", std::nullopt}, {2.0, "Üç", 1.8}},
         3.8,
         "Üç"},
        {"a message after the hide shows again with its own text and time",
         {{0.0, kSwitchedOff, 1.5}, {2.0, kSwitchedOn, 1.5}},
         3.5,
         kSwitchedOn},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop desktop;
        HUDController hud(desktop, desktop);

        const TimedMessage* previous = nullptr;
        for (const auto& message : c.messages) {
            advanceTo(desktop, message.at);
            // Whatever came before is still up until its own hide; hidden, the label keeps its
            // text until a new message replaces it.
            if (previous) {
                const bool stillUp =
                    !previous->duration || previous->at + *previous->duration > message.at;
                EXPECT_EQ(desktop.panelVisible(), stillUp);
                EXPECT_EQ(desktop.panelText(), previous->text);
            }
            hud.show(message.text, message.duration);
            EXPECT_TRUE(desktop.panelVisible());
            EXPECT_EQ(desktop.panelText(), message.text);
            previous = &message;
        }

        if (c.hidesAt) {
            advanceTo(desktop, *c.hidesAt - 0.001);
            EXPECT_TRUE(desktop.panelVisible()) << "hidden before " << *c.hidesAt;
            EXPECT_EQ(desktop.panelText(), c.finalText);
            advanceTo(desktop, *c.hidesAt + 0.001);
            EXPECT_FALSE(desktop.panelVisible()) << "still up after " << *c.hidesAt;
            // Hidden, the label keeps the last text until a new message replaces it.
            EXPECT_EQ(desktop.panelText(), c.finalText);
        }
        // Nothing brings it back or hides it later.
        const bool visible = desktop.panelVisible();
        desktop.advance(3600);
        EXPECT_EQ(desktop.panelVisible(), visible);
        EXPECT_EQ(desktop.panelVisible(), !c.hidesAt.has_value());
        EXPECT_EQ(desktop.panelText(), c.finalText);
        EXPECT_EQ(desktop.pendingScheduledItems(), 0u);
    }
}

TEST(HUDTiming, HideAfterControllerIsGoneDoesNothing) {
    sim::SimDesktop desktop;
    auto hud = std::make_unique<HUDController>(desktop, desktop);
    hud->show(kRemoved, kRemovedSeconds);
    hud.reset();

    const int widgetCallsBefore = desktop.counters.widgetCalls;
    desktop.advance(5);
    EXPECT_EQ(desktop.counters.widgetCalls, widgetCallsBefore);
    EXPECT_TRUE(desktop.panelVisible());
}

TEST(HUDTiming, AgentHUDFollowsTheSameClock) {
    SimAgent agent;
    auto& delegate = agent.launch();
    delegate.hud.show(kPermissionReady, kPermissionReadySeconds);
    expectMessageFor(agent.desktop, kPermissionReady, kPermissionReadySeconds);
}

// --- placement -------------------------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    Rect visibleFrame;
    Point expectedOrigin;
};

TEST(HUDPlacement, CentredJustUnderTheTopOfTheVisibleFrame) {
    const std::vector<PlacementCase> cases = {
        {"laptop screen with menu bar and Dock", {0, 70, 1512, 912}, {536, 884}},
        {"full HD screen, Dock hidden", {0, 0, 1920, 1055}, {740, 957}},
        {"Dock on the left", {80, 0, 1432, 957}, {576, 859}},
        {"small screen", {0, 40, 1024, 703}, {292, 645}},
        {"visible frame given with negative extents", {1512, 982, -1512, -912}, {536, 884}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop desktop;
        desktop.mainScreen = c.visibleFrame;
        HUDController hud(desktop, desktop);
        hud.show(kPermissionReady, kPermissionReadySeconds);
        EXPECT_EQ(desktop.panelOrigin(), c.expectedOrigin);
        EXPECT_EQ(rectWidth(desktop.panelFrame()), 440);
        EXPECT_EQ(rectHeight(desktop.panelFrame()), 72);
        EXPECT_TRUE(desktop.panelVisible());
    }
}

// Each message is placed on the main screen of the moment; with no main screen it shows where
// the panel was (at the origin before any placement), and hiding moves nothing.
TEST(HUDPlacement, EachMessageIsPlacedOnTheMainScreenOfTheMoment) {
    struct Step {
        std::optional<Rect> visibleFrame;
        std::string text;
        std::optional<double> duration;
        Point expectedOrigin;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"the screen changes between messages, then goes",
         {{Rect{0, 70, 1512, 912}, "Bir", std::nullopt, {536, 884}},
          {Rect{0, 0, 1920, 1055}, "İki", std::nullopt, {740, 957}},
          {std::nullopt, "Üç", 1.5, {740, 957}}}},
        {"no main screen before any placement",
         {{std::nullopt, kTapFailed, kTapFailedSeconds, {0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop desktop;
        desktop.mainScreen = c.steps.front().visibleFrame;
        HUDController hud(desktop, desktop);
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.text);
            desktop.mainScreen = step.visibleFrame;
            hud.show(step.text, step.duration);
            EXPECT_TRUE(desktop.panelVisible());
            EXPECT_EQ(desktop.panelText(), step.text);
            EXPECT_EQ(desktop.panelOrigin(), step.expectedOrigin);
        }
        const Step& last = c.steps.back();
        ASSERT_TRUE(last.duration.has_value());
        expectMessageFor(desktop, last.text, *last.duration);
        EXPECT_EQ(desktop.panelOrigin(), last.expectedOrigin);
    }
}

}  // namespace lumart::testing
