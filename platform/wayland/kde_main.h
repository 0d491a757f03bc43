// The KDE Plasma driver's start: takes the session (one agent, and a guard that releases the
// arrows after it), reaches KWin on the session bus and through its fake input, has KWin run the
// agent's scripts and runs the core over them (kde_services.h). Picked by main.cpp when no
// SWAYSOCK is set and the session is Plasma's.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace lumart::wayland {

// Runs the agent until it quits; gives the process's exit status (2 when KWin cannot serve, 1
// when an agent already runs in the session).
int runKdeAgent(bool verbose, char* argv0, const std::function<int(const Platform&)>& run);

}  // namespace lumart::wayland
