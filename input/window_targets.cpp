#include "input/window_targets.h"

#include <string>
#include <utility>

#include "profiles/utf8.h"

namespace lumart {

namespace {

constexpr double kMinimumWidth = 250;
constexpr double kMinimumHeight = 180;
constexpr const char* kFallbackAppName = "Lumart";

// Walks the windows front to back, looking up running applications only for windows that
// passed the owner, layer and bounds tests (and, with `onlyPID`, belong to that process). Stops
// at the first match when `stopAtFirst`.
std::vector<WindowTarget> collectWindowTargets(WindowServices& windowServices, Workspace& workspace,
                                               std::optional<ProcessID> onlyPID, bool stopAtFirst) {
    std::vector<WindowTarget> targets;
    auto windows = windowServices.copyWindowInfo(
        kWindowListOnScreenOnly | kWindowListExcludeDesktopElements, kNullWindowID);
    if (!windows) return targets;
    const ProcessID ownPID = workspace.currentProcessIdentifier();

    for (auto& window : *windows) {
        if (!window.ownerPID || *window.ownerPID == ownPID) continue;
        if (!window.layer || *window.layer != 0) continue;
        if (!window.bounds) continue;
        // A window of another process can never be the frontmost application's.
        if (onlyPID && *window.ownerPID != *onlyPID) continue;
        auto app = workspace.runningApplication(*window.ownerPID);
        if (!app || !app->bundleIdentifier) continue;
        // Negated so that a NaN size fails too.
        if (!(rectWidth(*window.bounds) > kMinimumWidth)) continue;
        if (!(rectHeight(*window.bounds) > kMinimumHeight)) continue;

        std::string appName = app->localizedName ? std::move(*app->localizedName)
                              : window.ownerName ? std::move(*window.ownerName)
                                                 : std::string(kFallbackAppName);
        // Both end up in the stored table, which must stay writable whatever bytes another
        // process hands us.
        targets.push_back(WindowTarget{*window.ownerPID,
                                       validUtf8(std::move(*app->bundleIdentifier)),
                                       validUtf8(std::move(appName)), *window.bounds});
        if (stopAtFirst) break;
    }
    return targets;
}

}  // namespace

std::vector<WindowTarget> windowTargets(WindowServices& windows, Workspace& workspace) {
    return collectWindowTargets(windows, workspace, std::nullopt, false);
}

std::optional<WindowTarget> frontmostWindowTarget(WindowServices& windows, Workspace& workspace) {
    const auto frontmost = workspace.frontmostApplication();
    if (!frontmost) return std::nullopt;
    auto targets = collectWindowTargets(windows, workspace, frontmost->processIdentifier, true);
    if (targets.empty()) return std::nullopt;
    return std::move(targets.front());
}

}  // namespace lumart
