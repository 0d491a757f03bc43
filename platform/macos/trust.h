// Accessibility trust behind the seam: whether the agent may watch and post input, and the
// system's own prompt for it. Plain C++. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::macos {

class MacTrust final : public AccessibilityServices {
public:
    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
};

}  // namespace lumart::macos
