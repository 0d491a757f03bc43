// X11 has no permission for observing and posting input: any client of the display may, so the
// agent is always trusted and the prompt has nothing to show.
#pragma once

#include "platform/platform.h"

namespace lumart::x11 {

class AlwaysTrusted final : public AccessibilityServices {
public:
    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithOptions(bool) override { return true; }
};

}  // namespace lumart::x11
