#include "platform/wayland/sway_tree.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace lumart::wayland {

namespace {

using nlohmann::json;

std::optional<Rect> rectOf(const json& node, const char* key) {
    const auto it = node.find(key);
    if (it == node.end() || !it->is_object()) return std::nullopt;
    const json& r = *it;
    for (const char* field : {"x", "y", "width", "height"}) {
        if (!r.contains(field) || !r[field].is_number()) return std::nullopt;
    }
    return Rect{r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(),
                r["height"].get<double>()};
}

std::optional<std::string> stringOf(const json& node, const char* key) {
    const auto it = node.find(key);
    if (it == node.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool isView(const json& node) { return node.contains("pid") && node["pid"].is_number_integer(); }

std::optional<SwayWindow> windowOf(const json& node, bool floating) {
    auto rect = rectOf(node, "rect");
    if (!rect) return std::nullopt;
    SwayWindow window;
    window.id = node.value("id", std::int64_t{0});
    const auto pid = node["pid"].get<std::int64_t>();
    if (pid > 0) window.pid = static_cast<ProcessID>(pid);
    window.appId = stringOf(node, "app_id");
    if (!window.appId) {
        const auto props = node.find("window_properties");
        if (props != node.end() && props->is_object()) window.appId = stringOf(*props, "class");
    }
    window.title = stringOf(node, "name");
    window.frame = *rect;
    if (const auto inner = rectOf(node, "window_rect")) {
        window.frame = Rect{rect->x + inner->x, rect->y + inner->y, inner->width, inner->height};
    }
    window.floating = floating;
    return window;
}

// Walks a workspace's containers; views go to `views` in tree order, the focused one also to
// `focused`.
void collect(const json& node, bool floating, std::vector<SwayWindow>& views,
             std::optional<SwayWindow>& focused) {
    if (isView(node)) {
        const bool visible = node.value("visible", true);
        auto window = windowOf(node, floating);
        if (!window) return;
        if (node.value("focused", false)) focused = *window;
        if (visible) views.push_back(std::move(*window));
        return;
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
        const auto it = node.find(key);
        if (it == node.end() || !it->is_array()) continue;
        const bool childFloating = floating || std::string_view(key) == "floating_nodes";
        for (const auto& child : *it)
            collect(child, childFloating, views, focused);
    }
}

// Whether the focus path goes through this node: sway names the focused node, and a workspace
// holding it is the focused workspace.
bool holdsFocus(const json& node) {
    if (node.value("focused", false)) return true;
    for (const char* key : {"nodes", "floating_nodes"}) {
        const auto it = node.find(key);
        if (it == node.end() || !it->is_array()) continue;
        for (const auto& child : *it)
            if (holdsFocus(child)) return true;
    }
    return false;
}

}  // namespace

std::optional<SwayDesktop> parseSwayTree(std::string_view text) {
    const json root = json::parse(text, nullptr, false);
    if (!root.is_object() || root.value("type", "") != "root") return std::nullopt;
    const auto outputs = root.find("nodes");
    if (outputs == root.end() || !outputs->is_array()) return std::nullopt;
    SwayDesktop desktop;
    std::vector<SwayWindow> floatingViews;
    std::vector<SwayWindow> tiledViews;
    for (const auto& output : *outputs) {
        if (!output.is_object() || output.value("type", "") != "output") continue;
        // sway's scratchpad lives on a pseudo output that is never shown.
        if (output.value("name", "") == "__i3") continue;
        const auto area = rectOf(output, "rect");
        const std::string name = output.value("name", "");
        if (area) {
            desktop.outputs.push_back(*area);
            desktop.namedOutputs.push_back(SwayOutput{name, *area});
        }
        const auto workspaces = output.find("nodes");
        if (workspaces == output.end() || !workspaces->is_array()) continue;
        for (const auto& workspace : *workspaces) {
            if (!workspace.is_object() || workspace.value("type", "") != "workspace") continue;
            if (holdsFocus(workspace)) {
                desktop.focusedWorkspaceArea = rectOf(workspace, "rect");
                desktop.focusedOutput = area;
                desktop.focusedOutputName = name;
            }
            std::vector<SwayWindow> views;
            collect(workspace, false, views, desktop.focused);
            for (auto& view : views)
                (view.floating ? floatingViews : tiledViews).push_back(std::move(view));
        }
    }
    // Floating windows lie above the tiled ones; tiled windows do not overlap, so their order
    // among themselves does not matter. The focused window comes first of its kind.
    auto focusedFirst = [&desktop](std::vector<SwayWindow>& views) {
        if (!desktop.focused) return;
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (views[i].id == desktop.focused->id) {
                auto view = std::move(views[i]);
                views.erase(views.begin() + static_cast<std::ptrdiff_t>(i));
                views.insert(views.begin(), std::move(view));
                return;
            }
        }
    };
    focusedFirst(floatingViews);
    focusedFirst(tiledViews);
    desktop.frontToBack = std::move(floatingViews);
    for (auto& view : tiledViews)
        desktop.frontToBack.push_back(std::move(view));
    return desktop;
}

}  // namespace lumart::wayland
