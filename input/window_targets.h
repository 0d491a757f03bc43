// The window server's on-screen list turned into eligible targets: on-screen, normal-layer
// windows of other applications that have a bundle identifier and are larger than 250 x 180,
// front to back.
//
// Runs inside the tap callback while the system holds the event, on the main thread: one
// window-list query per call, the agent's own pid read once, and a running-application lookup
// only for windows that survived the cheap tests. Nothing is cached; each call sees the windows
// as they are now.
#pragma once

#include <optional>
#include <vector>

#include "input/window_target.h"
#include "platform/platform.h"

namespace lumart {

// Every eligible window, front to back.
std::vector<WindowTarget> windowTargets(WindowServices& windows, Workspace& workspace);

// The window a click at `location` lands on, as a target: the frontmost window there of any
// layer, passing over windows that let clicks through. Nothing when the click lands on the
// desktop or on a window that is no target (a dock, a panel, a menu, a window of the agent's own
// that takes clicks, one too small): the window under a panel is never credited with the click.
// One window-list query; a running-application lookup for that one window alone.
std::optional<WindowTarget> windowTargetAt(WindowServices& windows, Workspace& workspace,
                                           Point location);

// The frontmost application's frontmost eligible window, or nothing when no application is in
// front or it has no eligible window. Windows of other processes cost no lookup.
std::optional<WindowTarget> frontmostWindowTarget(WindowServices& windows, Workspace& workspace);

}  // namespace lumart
