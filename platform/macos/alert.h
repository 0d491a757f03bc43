// The modal alert: an NSAlert with the core's texts and buttons, run with the agent brought to
// the front so that it is seen. Plain C++. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::macos {

// Activates the agent ignoring other applications, then runs the alert modally; returns when
// the user dismisses it, with the index of the button, the first one 0.
int runAlert(const AlertContent& content);

}  // namespace lumart::macos
