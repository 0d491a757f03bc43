// The window list: the windows on screen front to back, the monitors, and the scene a test sets
// up (applications, windows, the one in front).
#include <algorithm>
#include <utility>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

void SimDesktop::addApplication(RunningApplication app) { applications.push_back(std::move(app)); }

void SimDesktop::addWindow(ProcessID pid, Rect bounds, std::int64_t layer,
                           std::optional<std::string> ownerName) {
    windows.push_back(WindowInfo{pid, layer, bounds, std::move(ownerName)});
}

void SimDesktop::bringToFront(ProcessID pid) {
    frontmostPID = pid;
    // The application's windows come to the front, in their own order.
    std::stable_partition(windows.begin(), windows.end(),
                          [pid](const SimWindow& w) { return w.ownerPID == pid; });
    tellFrontmostChanged();
}

std::optional<std::vector<WindowInfo>> SimDesktop::windowsFrontToBack() {
    ++counters.windowListQueries;
    if (!windowListAvailable) return std::nullopt;
    std::vector<WindowInfo> list;
    list.reserve(windows.size() + 1);
    // The panel floats in front of every window on its level or a lower one.
    auto panel = panelWindow(*state_);
    for (const SimWindow& window : windows) {
        if (!window.onScreen || window.desktopElement) continue;
        if (panel && window.layer.value_or(0) <= *panel->layer) {
            list.push_back(std::move(*panel));
            panel.reset();
        }
        list.push_back(window);
    }
    if (panel) list.push_back(std::move(*panel));
    return list;
}

std::optional<std::vector<Rect>> SimDesktop::monitorAreas() { return monitors; }

}  // namespace lumart::sim
