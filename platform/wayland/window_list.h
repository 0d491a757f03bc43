// The window list from sway's tree (get_tree over the command connection). The tree is read
// again at each window, workspace or output event, and once more when the window list is asked
// for, since a tiled window resized by its neighbour sends no event of its own; the monitors and
// the focus are answered from the last reading. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/wayland/sway_tree.h"

namespace lumart::wayland {

class SwayIpc;

class SwayWindowServices final : public WindowServices {
public:
    // `ownPid`: the agent's own windows (the tray's menu, drawn by Qt as a toplevel where the
    // tray host draws none, and the alert) are left out, and while one of them has the focus the
    // window focused before it stays the focused one.
    SwayWindowServices(SwayIpc& commands, ProcessID ownPid);

    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;
    std::optional<std::vector<Rect>> monitorAreas() override;

    // Reads the tree again; false when sway did not answer with one.
    bool refresh();
    const SwayDesktop& desktop() const { return desktop_; }

private:
    SwayIpc& commands_;
    ProcessID ownPid_;
    SwayDesktop desktop_;
};

}  // namespace lumart::wayland
