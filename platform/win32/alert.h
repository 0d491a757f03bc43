// The modal alert: a message box titled "Lumart Yön" with the message and the informative text,
// and the alert's own button titles on its buttons. A tray agent has no window of its own in
// front, so the box is topmost and takes the foreground. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::win32 {

// Returns when the user dismisses the box, with the index of the button.
int runModalAlert(const AlertContent& alert);

}  // namespace lumart::win32
