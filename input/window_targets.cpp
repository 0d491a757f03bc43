#include "input/window_targets.h"

#include <cmath>
#include <string>
#include <utility>

#include "profiles/utf8.h"

namespace lumart {

namespace {

constexpr double kMinimumWidth = 250;
constexpr double kMinimumHeight = 180;
constexpr const char* kFallbackAppName = "Lumart";

// A scale the window list gave that cannot be one (zero, negative, not a number) is none.
double usableScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1; }

// Larger than a target must be, strictly: a NaN width or height is not.
bool largeEnough(const Rect& bounds) {
    return rectWidth(bounds) > kMinimumWidth && rectHeight(bounds) > kMinimumHeight;
}

// The target a listed window makes, or nothing when it is none: not another application's
// ordinary window, no bundle identifier, too small. The running application is looked up only
// after the tests that need none.
std::optional<WindowTarget> eligibleTarget(WindowInfo& window, Workspace& workspace,
                                           ProcessID ownPID) {
    if (!window.ownerPID || *window.ownerPID == ownPID) return std::nullopt;
    if (!window.layer || *window.layer != 0) return std::nullopt;
    if (!window.bounds) return std::nullopt;
    auto app = workspace.runningApplication(*window.ownerPID);
    if (!app || !app->bundleIdentifier) return std::nullopt;
    if (!largeEnough(*window.bounds)) return std::nullopt;

    std::string appName = app->localizedName ? std::move(*app->localizedName)
                          : window.ownerName ? std::move(*window.ownerName)
                                             : std::string(kFallbackAppName);
    // Both end up in the stored table, which must stay writable whatever bytes another process
    // hands us.
    return WindowTarget{*window.ownerPID,
                        validUtf8(std::move(*app->bundleIdentifier)),
                        validUtf8(std::move(appName)),
                        *window.bounds,
                        window.refusesInput,
                        usableScale(window.scale)};
}

std::optional<std::vector<WindowInfo>> onScreenWindows(WindowServices& windowServices) {
    return windowServices.windowsFrontToBack();
}

}  // namespace

std::vector<WindowTarget> windowTargets(WindowServices& windowServices, Workspace& workspace) {
    std::vector<WindowTarget> targets;
    auto windows = onScreenWindows(windowServices);
    if (!windows) return targets;
    const ProcessID ownPID = workspace.currentProcessIdentifier();
    for (auto& window : *windows) {
        if (auto target = eligibleTarget(window, workspace, ownPID)) {
            targets.push_back(std::move(*target));
        }
    }
    return targets;
}

std::optional<WindowTarget> windowTargetAt(WindowServices& windowServices, Workspace& workspace,
                                           Point location) {
    auto windows = onScreenWindows(windowServices);
    if (!windows) return std::nullopt;
    std::optional<ProcessID> ownPID;
    for (auto& window : *windows) {
        // A window whose place is unknown cannot be said to be under the click.
        if (!window.bounds || !rectContainsPoint(*window.bounds, location)) continue;
        if (window.letsClicksThrough) continue;
        // A dock, a panel, a menu or a floating window takes the click itself: a miss, never a
        // teaching of the window beneath it.
        if (!window.layer || *window.layer != 0) return std::nullopt;
        // An ordinary window that is no target (a palette too small, one of the agent's own,
        // one without a bundle identifier) is passed over for the first target beneath it.
        if (!ownPID) ownPID = workspace.currentProcessIdentifier();
        if (auto target = eligibleTarget(window, workspace, *ownPID)) return target;
    }
    return std::nullopt;
}

std::optional<WindowTarget> windowTargetOf(WindowServices& windowServices,
                                           const RunningApplication& application,
                                           ProcessID ownPID) {
    if (!application.bundleIdentifier || application.processIdentifier == ownPID) {
        return std::nullopt;
    }
    auto windows = onScreenWindows(windowServices);
    if (!windows) return std::nullopt;
    for (auto& window : *windows) {
        if (!window.ownerPID || *window.ownerPID != application.processIdentifier) continue;
        if (!window.layer || *window.layer != 0 || !window.bounds) continue;
        if (!largeEnough(*window.bounds)) continue;
        std::string appName = application.localizedName ? *application.localizedName
                              : window.ownerName        ? std::move(*window.ownerName)
                                                        : std::string(kFallbackAppName);
        return WindowTarget{
            application.processIdentifier, validUtf8(std::string(*application.bundleIdentifier)),
            validUtf8(std::move(appName)), *window.bounds,
            window.refusesInput,           usableScale(window.scale)};
    }
    return std::nullopt;
}

std::optional<WindowTarget> frontmostWindowTarget(WindowServices& windows, Workspace& workspace) {
    const auto frontmost = workspace.frontmostApplication();
    if (!frontmost) return std::nullopt;
    return windowTargetOf(windows, *frontmost, workspace.currentProcessIdentifier());
}

}  // namespace lumart
