#include "platform/wayland/workspace.h"

#include <string>

#include <unistd.h>

#include "platform/wayland/accessible_focus.h"
#include "platform/wayland/window_list.h"
#include "platform/x11/process_state.h"

namespace lumart::wayland {

SwayWorkspace::SwayWorkspace(SwayWindowServices& windows, const AccessibleFocus& accessible)
    : windows_(windows), accessible_(accessible), ownPid_(static_cast<ProcessID>(::getpid())) {}

RunningApplication SwayWorkspace::applicationFor(ProcessID pid, const std::string& appId) {
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = appId;
    app.localizedName = entries_.nameFor(appId).value_or(appId);
    return app;
}

std::optional<RunningApplication> SwayWorkspace::frontmostApplication() {
    const auto& focused = windows_.desktop().focused;
    if (!focused || !focused->pid) return std::nullopt;
    if (!focused->appId || focused->appId->empty())
        return RunningApplication{*focused->pid, std::nullopt, std::nullopt};
    return applicationFor(*focused->pid, *focused->appId);
}

std::optional<RunningApplication> SwayWorkspace::runningApplication(ProcessID pid) {
    if (pid <= 0) return std::nullopt;
    for (const auto& window : windows_.desktop().frontToBack) {
        if (window.pid == pid && window.appId && !window.appId->empty())
            return applicationFor(pid, *window.appId);
    }
    if (x11::processExists(pid)) return RunningApplication{pid, std::nullopt, std::nullopt};
    return std::nullopt;
}

bool SwayWorkspace::isWaitingForInput(ProcessID pid) { return x11::processWaitsForInput(pid); }

TextInputFocus SwayWorkspace::textInputFocus(ProcessID pid) {
    return accessible_.textInputFocus(pid);
}

std::optional<std::string> SwayWorkspace::pageSite(ProcessID pid) {
    return accessible_.pageSite(pid);
}

}  // namespace lumart::wayland
