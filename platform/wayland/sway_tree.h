// What the agent keeps of sway's layout: the windows on screen, front to back, the focused one,
// the outputs. Read from get_tree's JSON by a pure function, so it is tested without a
// compositor. Coordinates are sway's layout coordinates, which are the agent's display space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumart::wayland {

struct SwayWindow {
    std::int64_t id = 0;  // sway's container id
    std::optional<ProcessID> pid;
    // A native client's app_id; for an Xwayland client its WM_CLASS class.
    std::optional<std::string> appId;
    std::optional<std::string> title;
    Rect frame;  // the client's own surface, without sway's borders and title bar
    bool floating = false;
};

struct SwayOutput {
    std::string name;  // as wl_output names it too ("HEADLESS-1", "DP-2")
    Rect area;
    friend bool operator==(const SwayOutput&, const SwayOutput&) = default;
};

struct SwayDesktop {
    std::vector<SwayWindow> frontToBack;   // the visible windows
    std::optional<SwayWindow> focused;     // the window with the keyboard focus, if any
    std::vector<Rect> outputs;             // the active outputs, whole
    std::vector<SwayOutput> namedOutputs;  // the same, with their names
    // The focused workspace's area: its output less the bars' exclusive zones.
    std::optional<Rect> focusedWorkspaceArea;
    // The output that holds the focused workspace, whole: where a layer surface made for no
    // particular output goes.
    std::optional<Rect> focusedOutput;
    std::optional<std::string> focusedOutputName;
};

// Nothing when the text is not a tree of sway's shape.
std::optional<SwayDesktop> parseSwayTree(std::string_view json);

}  // namespace lumart::wayland
