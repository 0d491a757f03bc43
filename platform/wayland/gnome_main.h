// The GNOME driver's start: installs the agent's Shell extension for the user, says how to
// enable it when the Shell has not loaded it enabled, attaches to it and runs the core over it
// (gnome_services.h). Picked by main.cpp when no SWAYSOCK is set and GNOME Shell is the session's
// desktop.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace lumart::wayland {

// Runs the agent until it quits; gives the process's exit status (2 when GNOME cannot serve,
// 1 when an agent already runs in the session). `argv0` names the program to Qt; `run` starts
// the core over the services (the entry point's runApplication).
int runGnomeAgent(bool verbose, char* argv0, const std::function<int(const Platform&)>& run);

}  // namespace lumart::wayland
