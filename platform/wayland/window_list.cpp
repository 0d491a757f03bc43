#include "platform/wayland/window_list.h"

#include "platform/wayland/sway_ipc.h"

namespace lumart::wayland {

SwayWindowServices::SwayWindowServices(SwayIpc& commands) : commands_(commands) { refresh(); }

bool SwayWindowServices::refresh() {
    const auto reply = commands_.request(IpcType::getTree, "");
    if (!reply) return false;
    auto desktop = parseSwayTree(*reply);
    if (!desktop) return false;
    desktop_ = std::move(*desktop);
    return true;
}

std::optional<std::vector<WindowInfo>> SwayWindowServices::windowsFrontToBack() {
    if (!refresh()) return std::nullopt;
    std::vector<WindowInfo> windows;
    windows.reserve(desktop_.frontToBack.size());
    for (const auto& window : desktop_.frontToBack) {
        WindowInfo info;
        info.ownerPID = window.pid;
        info.layer = 0;
        info.bounds = window.frame;
        info.ownerName = window.appId;
        windows.push_back(std::move(info));
    }
    return windows;
}

std::optional<std::vector<Rect>> SwayWindowServices::monitorAreas() {
    if (desktop_.outputs.empty()) return std::nullopt;
    return desktop_.outputs;
}

}  // namespace lumart::wayland
