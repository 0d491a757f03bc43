// Windows has no Accessibility permission: any process of the session may hook keys and send
// input (though not into the windows of elevated processes), so the agent is always trusted and
// the prompt has nothing to show.
#pragma once

#include "platform/platform.h"

namespace lumart::win32 {

class AlwaysTrusted final : public AccessibilityServices {
public:
    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithOptions(bool) override { return true; }
};

}  // namespace lumart::win32
