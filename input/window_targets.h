// The window server's on-screen list turned into eligible targets: on-screen, normal-layer
// windows of other applications that have a bundle identifier and are larger than 250 x 180,
// front to back.
//
// Runs inside the tap callback while the system holds the event, on the main thread: one
// window-list query per call, the agent's own pid read once, and a running-application lookup
// only for windows that survived the cheap tests (none for the frontmost application's, which
// is known already). Nothing is cached; each call sees the windows as they are now.
#pragma once

#include <optional>
#include <vector>

#include "input/window_target.h"
#include "platform/platform.h"

namespace lumart {

// Every eligible window, front to back.
std::vector<WindowTarget> windowTargets(WindowServices& windows, Workspace& workspace);

// The window a click at `location` lands on, as a target: walking front to back, windows that
// let clicks through are passed over, and so are ordinary (layer 0) windows that are no target
// (too small, the agent's own, without a bundle identifier): the click is credited to the first
// target beneath them. Nothing when the click lands on the desktop, or on a window of another
// layer first (a dock, a panel, a menu, a floating window): the window under a panel is never
// credited with the click. One window-list query; a running-application lookup for each
// ordinary window under the click until a target is found.
std::optional<WindowTarget> windowTargetAt(WindowServices& windows, Workspace& workspace,
                                           Point location);

// The front eligible window of `application`, as a target known by that application's bundle
// identifier and name: the identity the status menu shows for the frontmost application, so an
// arrow and the menu speak of the same application. Nothing when it has no bundle identifier,
// is the agent itself (`ownPID`) or has no eligible window. One window-list query, no
// running-application lookup.
std::optional<WindowTarget> windowTargetOf(WindowServices& windows,
                                           const RunningApplication& application, ProcessID ownPID);

// The frontmost application's frontmost eligible window (windowTargetOf), or nothing when no
// application is in front or it has no eligible window.
std::optional<WindowTarget> frontmostWindowTarget(WindowServices& windows, Workspace& workspace);

}  // namespace lumart
