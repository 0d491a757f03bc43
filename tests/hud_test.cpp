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

const std::vector<std::string> kConstructionLog = {
    "createPanel(0,0,440,72,style=128,backing=2,defer=false)",
    "panel.setLevel(3)",
    "panel.setCollectionBehavior(257)",
    "panel.setOpaque(false)",
    "panel.setBackgroundColor(0,0,0,0.84)",
    "panel.setHasShadow(true)",
    "panel.setIgnoresMouseEvents(true)",
    "panel.setHidesOnDeactivate(false)",
    "createLabel(\"\")",
    "label.setTextColor(1,1,1,1)",
    "label.setFont(16,semibold)",
    "label.setAlignment(center)",
    "label.setMaximumNumberOfLines(2)",
    "label.setTranslatesAutoresizingMaskIntoConstraints(false)",
    "panel.addSubview(label)",
    "panel.activateLabelConstraints(18,-18,0)",
};

// Moves the virtual clock to the absolute time `t`.
void advanceTo(sim::SimDesktop& desktop, double t) {
    ASSERT_GE(t, desktop.now());
    desktop.advance(t - desktop.now());
}

}  // namespace

// --- construction ------------------------------------------------------------------------------

TEST(HUDConstruction, BuildsFloatingClickThroughPanelWithCentredLabel) {
    sim::SimDesktop desktop;
    HUDController hud(desktop, desktop);

    EXPECT_EQ(desktop.widgetLog(), kConstructionLog);
    ASSERT_TRUE(desktop.hasPanel());
    EXPECT_FALSE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelOrderFronts(), 0);
    EXPECT_EQ(desktop.panelFrame(), (Rect{0, 0, 440, 72}));
    EXPECT_EQ(desktop.pendingScheduledItems(), 0u);
}

TEST(HUDConstruction, AgentBuildsThePanelOnceAndLaunchDoesNotShowIt) {
    SimAgent agent;
    agent.launch();
    EXPECT_EQ(agent.desktop.widgetLog(), kConstructionLog);
    EXPECT_FALSE(agent.desktop.panelVisible());
    EXPECT_EQ(agent.desktop.panelOrderFronts(), 0);
}

TEST(HUDConstruction, WithoutContentViewTheLabelIsNeitherAddedNorConstrained) {
    sim::SimDesktop desktop;
    desktop.panelHasContentView = false;
    HUDController hud(desktop, desktop);

    const std::vector<std::string> expected(kConstructionLog.begin(), kConstructionLog.end() - 2);
    EXPECT_EQ(desktop.widgetLog(), expected);

    // Showing still brings the panel up and still hides it on time.
    hud.show("Yön tuşları kapatıldı", 1.5);
    EXPECT_TRUE(desktop.panelVisible());
    desktop.advance(1.6);
    EXPECT_FALSE(desktop.panelVisible());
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
         {{0.0, "Yön tuşları kapatıldı", 1.5},
          {1.0, "Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın", std::nullopt}},
         std::nullopt,
         "Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın"},
        {"a timed message after one without duration hides on its own time",
         {{0.0, "Şimdi Lumart'taki ÖNCEKİ sayfa düğmesine tıklayın", std::nullopt},
          {5.0, "Okur için ← kaydedildi", 2.0}},
         7.0,
         "Okur için ← kaydedildi"},
        {"a lone message without duration stays up",
         {{0.0, "Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın", std::nullopt}},
         std::nullopt,
         "Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın"},
        {"the same text again restarts the hide",
         {{0.0, "Erişilebilirlik izni hazır", 1.5}, {1.0, "Erişilebilirlik izni hazır", 1.5}},
         2.5,
         "Erişilebilirlik izni hazır"},
        {"three messages: only the last hide counts",
         {{0.0, "Bir", 3.0}, {0.5, "İki", std::nullopt}, {2.0, "Üç", 1.8}},
         3.8,
         "Üç"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop desktop;
        HUDController hud(desktop, desktop);

        for (const auto& message : c.messages) {
            advanceTo(desktop, message.at);
            // Until the last message, whatever came before is still up.
            if (&message != &c.messages.front()) {
                EXPECT_TRUE(desktop.panelVisible());
            }
            hud.show(message.text, message.duration);
            EXPECT_TRUE(desktop.panelVisible());
            EXPECT_EQ(desktop.panelText(), message.text);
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

TEST(HUDTiming, MessageAfterHideShowsAgainWithNewText) {
    sim::SimDesktop desktop;
    HUDController hud(desktop, desktop);
    hud.show("Yön tuşları kapatıldı", 1.5);
    desktop.advance(2.0);
    ASSERT_FALSE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelText(), "Yön tuşları kapatıldı");

    hud.show("Yön tuşları açıldı", 1.5);
    EXPECT_TRUE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelText(), "Yön tuşları açıldı");
    desktop.advance(1.499);
    EXPECT_TRUE(desktop.panelVisible());
    desktop.advance(0.002);
    EXPECT_FALSE(desktop.panelVisible());
}

TEST(HUDTiming, HideAfterControllerIsGoneDoesNothing) {
    sim::SimDesktop desktop;
    auto hud = std::make_unique<HUDController>(desktop, desktop);
    hud->show("Bu uygulamanın tuş ayarları silindi", 1.8);
    hud.reset();
    EXPECT_FALSE(desktop.hasPanel());

    const int widgetCallsBefore = desktop.counters.widgetCalls;
    desktop.advance(5);
    EXPECT_EQ(desktop.counters.widgetCalls, widgetCallsBefore);
}

TEST(HUDTiming, AgentHUDFollowsTheSameClock) {
    SimAgent agent;
    auto& delegate = agent.launch();
    delegate.hud.show("Erişilebilirlik izni hazır", 1.5);
    EXPECT_TRUE(agent.desktop.panelVisible());
    EXPECT_EQ(agent.desktop.panelText(), "Erişilebilirlik izni hazır");
    agent.desktop.advance(1.499);
    EXPECT_TRUE(agent.desktop.panelVisible());
    agent.desktop.advance(0.002);
    EXPECT_FALSE(agent.desktop.panelVisible());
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
        hud.show("Erişilebilirlik izni hazır", 1.5);
        EXPECT_EQ(desktop.panelOrigin(), c.expectedOrigin);
        EXPECT_EQ(rectWidth(desktop.panelFrame()), 440);
        EXPECT_EQ(rectHeight(desktop.panelFrame()), 72);
        EXPECT_TRUE(desktop.panelVisible());
    }
}

TEST(HUDPlacement, EachMessageIsPlacedOnTheMainScreenOfTheMoment) {
    sim::SimDesktop desktop;
    desktop.mainScreen = Rect{0, 70, 1512, 912};
    HUDController hud(desktop, desktop);
    hud.show("Bir", std::nullopt);
    EXPECT_EQ(desktop.panelOrigin(), (Point{536, 884}));

    desktop.mainScreen = Rect{0, 0, 1920, 1055};
    hud.show("İki", std::nullopt);
    EXPECT_EQ(desktop.panelOrigin(), (Point{740, 957}));

    // With no main screen the panel still shows, where it was.
    desktop.mainScreen = std::nullopt;
    hud.show("Üç", 1.5);
    EXPECT_TRUE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelText(), "Üç");
    EXPECT_EQ(desktop.panelOrigin(), (Point{740, 957}));

    // Hiding leaves the position alone too.
    desktop.advance(2);
    EXPECT_FALSE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelOrigin(), (Point{740, 957}));
}

TEST(HUDPlacement, WithoutMainScreenBeforeAnyPlacementShowsAtTheOrigin) {
    sim::SimDesktop desktop;
    desktop.mainScreen = std::nullopt;
    HUDController hud(desktop, desktop);
    hud.show("Tuş dinleyicisi başlatılamadı; uygulamayı kapatıp açın", 3.0);
    EXPECT_TRUE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelText(), "Tuş dinleyicisi başlatılamadı; uygulamayı kapatıp açın");
    EXPECT_EQ(desktop.panelOrigin(), (Point{0, 0}));
    desktop.advance(3.001);
    EXPECT_FALSE(desktop.panelVisible());
}

}  // namespace lumart::testing
