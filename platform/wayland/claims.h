// The arrows the agent claims from sway, and what makes sure no claim outlives it.
//
// sway sends a key to no client once a binding holds it, and keeps a binding made over IPC after
// the client that made it has gone: a claim left behind would keep that arrow from every window
// until sway restarts. So the claims are sway commands of a known text, removed at start (what
// an earlier run left), at each change, at the end; and a guard process, forked before anything
// else exists, waits on a pipe whose other end only the agent holds: however the agent ends
// (quit, a signal, SIGKILL, a crash), the kernel closes that end, and the guard removes both
// claims and exits.
//
// sway has one binding per key and mode: claiming bare Left replaces a bare Left binding of the
// user's own configuration, and it is gone after the agent's removal until sway reloads its
// configuration. Bindings with a modifier (the default $mod+Left) are other keys and untouched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lumart::wayland {

// The command a claimed arrow runs: a no-op that the agent recognises in the binding event.
std::string claimedCommand(Arrow arrow);
// The sway commands that claim or release the arrows so that exactly `wanted` are claimed,
// given that `claimed` are; empty when nothing changes.
std::string claimChange(WantedArrows claimed, WantedArrows wanted);
// Releases both arrows, whatever holds them, from sway's default mode (where the claims are
// made), which it goes back to first.
std::string releaseAll();
// Which arrow a binding event's command is, when it is one of the agent's.
std::optional<Arrow> arrowOfCommand(std::string_view command);

// Forks the guard for the sway socket at `swaySocket`. Call before any thread or connection
// exists. The guard lives in its own session, so a terminal's Ctrl+C or a closed terminal does
// not end it before the agent. False when it could not be started.
bool startClaimGuard(const std::string& swaySocket);

}  // namespace lumart::wayland
