// Whether the session is KDE Plasma's, which the KDE driver serves (kde_main.h), and the line a
// build without that driver ends with there.
#pragma once

#include <string>

namespace lumart::wayland {

// XDG_CURRENT_DESKTOP names KDE (a list separated by colons), or KDE_FULL_SESSION is set, as
// Plasma's session sets them.
bool isKdeSession();

// The line the agent ends with there when it was built without the KDE driver (exit status 2).
std::string kdeRefusal();

}  // namespace lumart::wayland
