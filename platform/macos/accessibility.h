// Accessibility trust behind the seam. Plain C++. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::macos {

class MacAccessibility final : public AccessibilityServices {
public:
    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
};

}  // namespace lumart::macos
