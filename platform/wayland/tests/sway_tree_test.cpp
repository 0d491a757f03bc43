// sway's tree as the agent reads it: which windows are on screen and in which order, which one
// has the focus, where its own surface lies, the outputs and the focused workspace's area.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/wayland/sway_tree.h"

namespace lumart::wayland {
namespace {

// A view of sway's shape: a container rect, the client inside it at window_rect.
std::string view(int id, int pid, const std::string& appId, int x, int y, bool focused = false,
                 bool visible = true, const std::string& extra = "") {
    return R"({"id":)" + std::to_string(id) + R"(,"type":"con","pid":)" + std::to_string(pid) +
           R"(,"app_id":)" + (appId.empty() ? "null" : "\"" + appId + "\"") + R"(,"name":"title )" +
           std::to_string(id) + R"(","focused":)" + (focused ? "true" : "false") +
           R"(,"visible":)" + (visible ? "true" : "false") + R"(,"rect":{"x":)" +
           std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"width":400,"height":300},"window_rect":{"x":2,"y":24,"width":396,"height":274})" +
           extra + R"(,"nodes":[],"floating_nodes":[]})";
}

std::string workspace(const std::string& name, const std::string& nodes,
                      const std::string& floating = "", bool focused = false) {
    return R"({"id":100,"type":"workspace","name":")" + name + R"(","focused":)" +
           (focused ? "true" : "false") +
           R"(,"rect":{"x":0,"y":30,"width":1280,"height":770},"nodes":[)" + nodes +
           R"(],"floating_nodes":[)" + floating + "]}";
}

std::string tree(const std::string& workspaces) {
    return R"({"id":1,"type":"root","rect":{"x":0,"y":0,"width":1280,"height":800},"nodes":[)"
           R"({"id":2,"type":"output","name":"__i3","rect":{"x":0,"y":0,"width":1280,"height":800},)"
           R"("nodes":[{"id":3,"type":"workspace","name":"__i3_scratch","rect":{"x":0,"y":0,)"
           R"("width":0,"height":0},"nodes":[],"floating_nodes":[]}]},)"
           R"({"id":4,"type":"output","name":"HEADLESS-1","rect":{"x":0,"y":0,"width":1280,)"
           R"("height":800},"nodes":[)" +
           workspaces + "]}]}";
}

TEST(SwayTreeTest, TheFocusedWindowIsFrontmostWithItsSurfaceInsideTheBorders) {
    const auto desktop = parseSwayTree(tree(workspace(
        "1", view(10, 501, "atril", 0, 30) + "," + view(11, 502, "foot", 640, 30, true))));
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(desktop->focused);
    EXPECT_EQ(desktop->focused->id, 11);
    EXPECT_EQ(desktop->focused->pid, 502);
    EXPECT_EQ(desktop->focused->appId, "foot");
    EXPECT_EQ(desktop->focused->frame, (Rect{642, 54, 396, 274}));
    ASSERT_EQ(desktop->frontToBack.size(), 2u);
    EXPECT_EQ(desktop->frontToBack[0].id, 11);
    EXPECT_EQ(desktop->frontToBack[1].id, 10);
    EXPECT_EQ(desktop->outputs, (std::vector<Rect>{{0, 0, 1280, 800}}));  // not sway's __i3
    EXPECT_EQ(desktop->focusedWorkspaceArea, (Rect{0, 30, 1280, 770}));
    EXPECT_EQ(desktop->focusedOutput, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(desktop->focusedOutputName, "HEADLESS-1");
    EXPECT_EQ(desktop->namedOutputs, (std::vector<SwayOutput>{{"HEADLESS-1", {0, 0, 1280, 800}}}));
}

struct OrderCase {
    const char* name;
    std::string workspaces;
    std::vector<std::int64_t> frontToBack;
    std::optional<std::int64_t> focused;
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class SwayTreeOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(SwayTreeOrderTest, WindowsOnScreenFrontToBack) {
    const auto desktop = parseSwayTree(tree(GetParam().workspaces));
    ASSERT_TRUE(desktop);
    std::vector<std::int64_t> ids;
    for (const auto& window : desktop->frontToBack)
        ids.push_back(window.id);
    EXPECT_EQ(ids, GetParam().frontToBack);
    if (GetParam().focused) {
        ASSERT_TRUE(desktop->focused);
        EXPECT_EQ(desktop->focused->id, *GetParam().focused);
    } else {
        EXPECT_FALSE(desktop->focused);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwayTreeOrderTest,
    testing::Values(
        OrderCase{"floating_above_tiled",
                  workspace("1", view(10, 1, "a", 0, 30, true),
                            view(20, 2, "b", 100, 100) + "," + view(21, 3, "c", 200, 200)),
                  {20, 21, 10},
                  10},
        OrderCase{"focused_floating_first",
                  workspace("1", view(10, 1, "a", 0, 30),
                            view(20, 2, "b", 100, 100) + "," + view(21, 3, "c", 200, 200, true)),
                  {21, 20, 10},
                  21},
        OrderCase{"hidden_workspace_left_out",
                  workspace("1", view(10, 1, "a", 0, 30, true)) + "," +
                      workspace("2", view(11, 2, "b", 0, 30, false, false)),
                  {10},
                  10},
        OrderCase{"empty_workspace_focused_no_window",
                  workspace("1", "", "", true) + "," +
                      workspace("2", view(11, 2, "b", 0, 30, false, false)),
                  {},
                  std::nullopt},
        OrderCase{"tabbed_container_only_visible_tab",
                  workspace("1", R"({"id":50,"type":"con","layout":"tabbed","rect":{"x":0,"y":30,)"
                                 R"("width":1280,"height":770},"nodes":[)" +
                                     view(10, 1, "a", 0, 30, false, false) + "," +
                                     view(11, 2, "b", 0, 30, true, true) +
                                     R"(],"floating_nodes":[]})"),
                  {11},
                  11}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(SwayTreeTest, AnXwaylandWindowIsKnownByItsClass) {
    const auto desktop = parseSwayTree(tree(workspace(
        "1",
        view(10, 7, "", 0, 30, true, true,
             R"(,"shell":"xwayland","window_properties":{"class":"Xpdf","instance":"xpdf"})"))));
    ASSERT_TRUE(desktop && desktop->focused);
    EXPECT_EQ(desktop->focused->appId, "Xpdf");
}

TEST(SwayTreeTest, WhatIsNoTreeGivesNothing) {
    for (const char* text :
         {"", "[]", "{}", R"({"type":"output"})", "{\"type\":\"root\"}", "nul"}) {
        EXPECT_FALSE(parseSwayTree(text)) << text;
    }
}

}  // namespace
}  // namespace lumart::wayland
