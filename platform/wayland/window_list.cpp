#include "platform/wayland/window_list.h"

#include "platform/wayland/sway_ipc.h"

namespace lumart::wayland {

SwayWindowServices::SwayWindowServices(SwayIpc& commands, ProcessID ownPid)
    : commands_(commands), ownPid_(ownPid) {
    refresh();
}

bool SwayWindowServices::refresh() {
    const auto reply = commands_.request(IpcType::getTree, "");
    if (!reply) return false;
    auto desktop = parseSwayTree(*reply);
    if (!desktop) return false;
    std::erase_if(desktop->frontToBack,
                  [this](const SwayWindow& window) { return window.pid == ownPid_; });
    if (desktop->focused && desktop->focused->pid == ownPid_) {
        desktop->focused.reset();
        if (const auto& before = desktop_.focused) {
            for (const auto& window : desktop->frontToBack)
                if (window.id == before->id) desktop->focused = window;
        }
    }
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
