// The window server's on-screen list turned into eligible targets. Runs inside the tap
// callback while the system holds the event: one window-list query per call, the agent's own
// pid read once, and a running-application lookup only for windows that survived the cheap
// tests. Nothing is cached; each call sees the windows as they are now.
#include "app/app_delegate.h"

namespace lumart {

namespace {

constexpr double kMinimumWidth = 250;
constexpr double kMinimumHeight = 180;
constexpr const char* kFallbackAppName = "Lumart";

}  // namespace

std::vector<WindowTarget> AppDelegate::collectWindowTargets(std::optional<ProcessID> onlyPID,
                                                            bool stopAtFirst) {
    std::vector<WindowTarget> targets;
    auto windows = platform_.windows.copyWindowInfo(
        kWindowListOnScreenOnly | kWindowListExcludeDesktopElements, kNullWindowID);
    if (!windows) return targets;
    const ProcessID ownPID = platform_.workspace.currentProcessIdentifier();

    for (auto& window : *windows) {
        if (!window.ownerPID || *window.ownerPID == ownPID) continue;
        if (!window.layer || *window.layer != 0) continue;
        if (!window.bounds) continue;
        // A window of another process can never be the frontmost application's.
        if (onlyPID && *window.ownerPID != *onlyPID) continue;
        auto app = platform_.workspace.runningApplication(*window.ownerPID);
        if (!app || !app->bundleIdentifier) continue;
        // Negated so that a NaN size fails too.
        if (!(rectWidth(*window.bounds) > kMinimumWidth)) continue;
        if (!(rectHeight(*window.bounds) > kMinimumHeight)) continue;

        std::string appName = app->localizedName ? std::move(*app->localizedName)
                              : window.ownerName ? std::move(*window.ownerName)
                                                 : std::string(kFallbackAppName);
        targets.push_back(WindowTarget{*window.ownerPID, std::move(*app->bundleIdentifier),
                                       std::move(appName), *window.bounds});
        if (stopAtFirst) break;
    }
    return targets;
}

std::vector<WindowTarget> AppDelegate::windowTargets() {
    return collectWindowTargets(std::nullopt, false);
}

std::optional<WindowTarget> AppDelegate::frontmostWindowTarget() {
    const auto frontmost = platform_.workspace.frontmostApplication();
    if (!frontmost) return std::nullopt;
    auto targets = collectWindowTargets(frontmost->processIdentifier, true);
    if (targets.empty()) return std::nullopt;
    return std::move(targets.front());
}

}  // namespace lumart
