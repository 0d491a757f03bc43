// The status menu on Wayland is the X11 backend's Qt tray (platform/x11/status_menu.h), unchanged:
// on Wayland Qt's QSystemTrayIcon speaks StatusNotifierItem over D-Bus and exports the menu as
// com.canonical.dbusmenu, which a tray host draws (waybar's tray, KDE's, a GNOME extension's).
// Without a StatusNotifierWatcher on the session bus when the agent starts, no icon appears.
#pragma once

#include "platform/x11/status_menu.h"

namespace lumart::wayland {

using QtStatusMenu = x11::QtStatusMenu;

}  // namespace lumart::wayland
