// KDE Plasma's Wayland session (KWin), which the agent does not serve yet: what is known to work
// there (the focused window through a KWin script, kde_focus.js; the arrows taken by a script's
// global shortcuts, kde_arrows.js; clicks through KWin's fake input, kde_fake_input.h) and the
// start-up's refusal, one line, for the rest.
#pragma once

#include <string>

namespace lumart::wayland {

// XDG_CURRENT_DESKTOP names KDE (a list separated by colons), or KDE_FULL_SESSION is set, as
// Plasma's session sets them.
bool isKdeSession();

// The line the agent ends with there (exit status 2).
std::string kdeRefusal();

}  // namespace lumart::wayland
