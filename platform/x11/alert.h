// The modal alert in Qt Widgets: a warning box with the core's texts and buttons, kept above
// other windows and given the focus as it opens, so that the user sees it. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::x11 {

// Runs the alert modally; returns when the user dismisses it, with the index of the button
// (0 when it was closed without one). Needs the QApplication.
int runAlert(const AlertContent& alert);

}  // namespace lumart::x11
