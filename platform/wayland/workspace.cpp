#include "platform/wayland/workspace.h"

#include <cerrno>
#include <fstream>
#include <string>

#include <signal.h>
#include <unistd.h>

#include "platform/wayland/window_list.h"

namespace lumart::wayland {

SwayWorkspace::SwayWorkspace(SwayWindowServices& windows)
    : windows_(windows), ownPid_(static_cast<ProcessID>(::getpid())) {}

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
    if (::kill(pid, 0) == 0 || errno == EPERM)
        return RunningApplication{pid, std::nullopt, std::nullopt};
    return std::nullopt;
}

bool SwayWorkspace::isWaitingForInput(ProcessID pid) {
    if (pid <= 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    const char state = line[close + 2];
    return state != 'R' && state != 'D' && state != 'T' && state != 't';
}

}  // namespace lumart::wayland
