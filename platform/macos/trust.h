// Trust behind the seam: whether the agent may watch input (Accessibility), listen to keys (Input
// Monitoring) and post events, the system's own prompt for each, and whether another program
// has secure input on. Plain C++. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::macos {

class MacTrust final : public Trust {
public:
    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
    bool mayListenToEvents(bool prompt) override;
    bool mayPostEvents(bool prompt) override;
    bool isSecureInputOn() override;
};

}  // namespace lumart::macos
