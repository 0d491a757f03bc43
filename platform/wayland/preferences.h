// The preferences are the Linux agent's files (platform/x11/preferences.h), in the same folder:
// $XDG_CONFIG_HOME/lumart-yon/. A profile is kept under the application's identifier, which on
// Wayland is its app_id, so a reader taught under X11 with another WM_CLASS is taught anew.
#pragma once

#include "platform/x11/preferences.h"

namespace lumart::wayland {

using FilePreferences = x11::FilePreferences;

}  // namespace lumart::wayland
