// A taught button found again after the reader's window is resized: taught through the menu with
// one click, as a user does, then pressed with the window at other sizes. Applications lay their
// toolbar buttons out at a fixed distance from an edge or from the centre, or, more rarely, in
// proportion to the window; each case below is such a layout, and the click must land on the
// button wherever the layout puts it at the new size.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

// Where an application draws a button along one axis of its window: `fixed` units from the
// frame's minimum edge plus `share` of the extent. A button at 80 from the left is {80, 0}; one
// 80 from the right is {-80, 1}; one 20 left of the centre is {-20, 0.5}.
struct AxisLayout {
    double fixed;
    double share;
    double at(double minimum, double extent) const { return minimum + fixed + share * extent; }
};

struct Layout {
    AxisLayout x;
    AxisLayout y;
    Point at(const Rect& frame) const {
        return {x.at(frame.x, frame.width), y.at(frame.y, frame.height)};
    }
};

// The reader's window takes `frame`, the user picks the teach command and clicks the button.
void teachNextAt(sim::SimDesktop& desktop, const Rect& frame, Point click) {
    desktop.windows[0].bounds = frame;
    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    ASSERT_EQ(desktop.injectLeftMouseDown(click), sim::Delivery::passed);
    ASSERT_EQ(desktop.panelText(), kReaderSavedNext);
}

void pressRightAt(sim::SimDesktop& desktop, const Rect& frame, std::optional<Point> click) {
    SCOPED_TRACE(::testing::Message() << "pressed at " << frame.width << " x " << frame.height);
    desktop.windows[0].bounds = frame;
    // Some frames reach past the main display; which monitor a click lands on is not what
    // these cases show, so this desktop says nothing of its monitors.
    desktop.monitors.reset();
    if (click) {
        expectArrowClicks(desktop, kKeyRightArrow, *click);
    } else {
        expectArrowPasses(desktop, kKeyRightArrow);
    }
}

constexpr Rect kTaughtFrame = SimAgent::kReaderFrame;  // (100, 200), 800 x 600
const std::vector<Rect> kOtherFrames = {
    kTaughtFrame,            // the size it was taught in
    {0, 0, 1920, 1080},      // maximised
    {50, 60, 1200, 900},     // larger
    {300, 100, 500, 400},    // smaller
    {-400, 700, 640, 1000},  // narrower and taller, partly off the screen to the left
    {10, 20, 2400, 300},     // wide and low
};

TEST(ResizeOneTeaching, EachAxisKeepsToTheEdgeOrCentreOfTheThirdItWasTaughtIn) {
    const std::vector<std::pair<const char*, AxisLayout>> columns = {
        {"left", {80, 0}}, {"centre", {-20, 0.5}}, {"right", {-80, 1}}};
    const std::vector<std::pair<const char*, AxisLayout>> rows = {
        {"top", {30, 0}}, {"middle", {10, 0.5}}, {"bottom", {-25, 1}}};
    for (const auto& [column, x] : columns) {
        for (const auto& [row, y] : rows) {
            SCOPED_TRACE(std::string(row) + " " + column);
            const Layout button{x, y};
            SimAgent agent;
            agent.launchReader();
            teachNextAt(agent.desktop, kTaughtFrame, button.at(kTaughtFrame));
            for (const Rect& frame : kOtherFrames) {
                pressRightAt(agent.desktop, frame, button.at(frame));
            }
        }
    }
}

// Frames at the screen's corner, 600 high, of the given width; the button sits in a top bar.
Rect wide(double width) { return {0, 0, width, 600}; }
constexpr double kBarY = 30;

struct Teaching {
    double width;
    double buttonX;
};

struct Press {
    double width;
    double clickX;
};

struct FitCase {
    const char* name;
    std::vector<Teaching> teachings;
    std::vector<Press> presses;
};

TEST(ResizeTwoTeachings, TeachingsAtTwoSizesFixWhereTheButtonMoves) {
    const std::vector<FitCase> cases = {
        // 20 + a quarter of the width: no edge or centre keeps it; two sizes find the rule.
        {"a button placed in proportion to the width",
         {{800, 220}, {1200, 320}},
         {{600, 170}, {1000, 270}, {1600, 420}, {800, 220}, {1200, 320}}},
        // 200 from the right edge lies in the middle third of a 400-wide window; the second
        // teaching shows that it keeps to the edge.
        {"a right-edge button first taught in a narrow window",
         {{400, 200}, {800, 600}},
         {{1200, 1000}, {500, 300}}},
        {"a teaching at the same size replaces the latest",
         {{800, 300}, {800, 220}, {1200, 320}},
         {{1600, 420}, {600, 170}}},
        {"the last two teachings at clearly different sizes count",
         {{600, 100}, {800, 220}, {1200, 320}},
         {{1600, 420}}},
        // 30 apart is within the noise of a frame: the latest teaching alone, near the left.
        {"sizes too close to tell apart", {{800, 220}, {830, 227.5}}, {{1600, 227.5}}},
        // Two places that no layout joins (a slope of 3.1, then of -3): the latest teaching
        // alone, kept to its edge.
        {"a fit steeper than any layout", {{800, 80}, {1000, 700}}, {{1200, 900}, {1000, 700}}},
        {"a fit that runs backwards", {{800, 700}, {1000, 100}}, {{1200, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.launchReader();
        for (const auto& teaching : c.teachings) {
            teachNextAt(agent.desktop, wide(teaching.width), {teaching.buttonX, kBarY});
        }
        for (const auto& press : c.presses) {
            pressRightAt(agent.desktop, wide(press.width), Point{press.clickX, kBarY});
        }
    }
}

// A button the layout puts beyond the window's edge is not on the screen: the arrow is left to
// the application, and nothing is clicked in whatever lies there.
constexpr Rect kLargeFrame{0, 0, 1800, 1200};

TEST(ResizeOutsideTheFrame, ATaughtPointOutsideTheWindowClicksNothing) {
    struct Case {
        const char* name;
        Point taughtAt;  // in the reader at kLargeFrame
        Rect pressedIn;
    };
    // Taught in a large window; windows smaller than 250 x 180 are never targets at all.
    const std::vector<Case> cases = {
        {"500 from the right, in a window 300 wide", {1300, 100}, {0, 0, 300, 600}},
        {"350 from the bottom, in a window 200 high", {100, 850}, {0, 0, 800, 200}},
        {"250 left of the centre, in a window 300 wide", {650, 100}, {0, 0, 300, 600}},
        {"500 from the left, in a window 300 wide", {500, 100}, {0, 0, 300, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.launchReader();
        teachNextAt(agent.desktop, kLargeFrame, c.taughtAt);
        pressRightAt(agent.desktop, c.pressedIn, std::nullopt);
        // The window back at the size it was taught in: the button is there again.
        pressRightAt(agent.desktop, kLargeFrame, c.taughtAt);
    }
}

// Tables stored before points kept where they were taught, and tables written by hand, map by
// their fractions exactly as they always have, outside the window too; teachings written by
// hand that fit are followed like taught ones.
TEST(ResizeStoredTables, PointsWithoutUsableTeachingsMapByTheirFractions) {
    struct Case {
        const char* name;
        std::string next;  // the stored "next" point object
        bool follows;      // true: found as a button 80 from the right and 300 down
    };
    const std::string taught = R"("taught":{"width":800,"height":600,"offsetX":720,"offsetY":300})";
    const std::vector<Case> cases = {
        {"a point of an older table", R"({"x":0.9,"y":0.5})", false},
        {"integers written by hand", R"({"y":0.5,"x":1})", false},
        {"beyond the window", R"({"x":1.25,"y":-0.5})", false},
        {"teachings of the wrong kind", R"({"x":0.9,"y":0.5,"taught":"800x600"})", false},
        {"teachings missing a member",
         R"({"x":0.9,"y":0.5,"taught":{"width":800,"height":600,"offsetX":720}})", false},
        {"a fraction edited by hand after teaching", R"({"x":0.5,"y":0.5,)" + taught + "}", false},
        {"teachings written by hand that fit", R"({"x":0.9,"y":0.5,)" + taught + "}", true},
        {"fitting teachings beside a malformed earlier one",
         R"({"x":0.9,"y":0.5,"taughtBefore":[1,2],)" + taught + "}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.setUpReader();
        agent.storeTable(R"({"com.example.reader":{"bundleIdentifier":"com.example.reader",)"
                         R"("appName":"Okur","next":)" +
                         c.next + "}}");
        agent.launch();
        const nlohmann::json point = nlohmann::json::parse(c.next);
        const double x = point["x"].get<double>();
        const double y = point["y"].get<double>();
        for (const Rect& frame : kOtherFrames) {
            const Point fractions{frame.x + x * frame.width, frame.y + y * frame.height};
            const Point button{frame.x + frame.width - 80, frame.y + frame.height * 0.5};
            pressRightAt(agent.desktop, frame, c.follows ? button : fractions);
        }
    }
}

// What a teaching leaves in the stored table: "x" and "y" as before, and beside them the frame's
// size and the click's offset in it; a second teaching at another size keeps the first, by axis.
TEST(ResizeStoredBytes, ATeachingStoresItsFrameAndOffsetBesideTheFractions) {
    SimAgent agent;
    agent.launchReader(ProfilePoints{RelativePoint{0.1, 0.5}, std::nullopt});
    sim::SimDesktop& desktop = agent.desktop;

    teachNextAt(desktop, kTaughtFrame, {820, 500});
    EXPECT_EQ(desktop.storedData(kProfilesKey),
              R"({"com.example.reader":{"appName":"Okur","bundleIdentifier":"com.example.reader",)"
              R"("next":{"taught":{"height":600.0,"offsetX":720.0,"offsetY":300.0,)"
              R"("width":800.0},"x":0.9,"y":0.5},"previous":{"x":0.1,"y":0.5}}})");

    // Wider, the same height: only the x axis keeps the earlier teaching.
    teachNextAt(desktop, {100, 200, 1200, 600}, {1220, 500});
    EXPECT_EQ(desktop.storedData(kProfilesKey),
              R"({"com.example.reader":{"appName":"Okur","bundleIdentifier":"com.example.reader",)"
              R"("next":{"taught":{"height":600.0,"offsetX":1120.0,"offsetY":300.0,)"
              R"("width":1200.0},"taughtBefore":{"offsetX":720.0,"width":800.0},)"
              R"("x":0.9333333333333333,"y":0.5},"previous":{"x":0.1,"y":0.5}}})");
}

}  // namespace
}  // namespace lumart::testing
