// A wlroots compositor asks no permission for its virtual pointer and keyboard or its IPC: any
// client of the session may use them, so the agent is always trusted, as on X11.
#pragma once

#include "platform/x11/trust.h"

namespace lumart::wayland {

using AlwaysTrusted = x11::AlwaysTrusted;

}  // namespace lumart::wayland
