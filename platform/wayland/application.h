// The application object, the modal alert and the main queue are the X11 backend's Qt ones
// (platform/x11/application.h, alert.h, main_queue.h): they speak only Qt, and Qt speaks Wayland
// here. The alert is an ordinary Wayland toplevel, which sway tiles or floats as it would any
// dialog.
#pragma once

#include "platform/x11/application.h"
#include "platform/x11/main_queue.h"

namespace lumart::wayland {

using QtApplication = x11::QtApplication;
using QtMainQueue = x11::QtMainQueue;

}  // namespace lumart::wayland
