// The application object behind the seam: its delegate, event loop, activation policy and
// activation, the modal alert and termination. Plain C++. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::macos {

class MacApplication final : public Application {
public:
    // Creates the shared application object; without one the process cannot go on.
    MacApplication();

    void setDelegate(ApplicationDelegate* delegate) override;
    void run() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    void activateIgnoringOtherApps(bool flag) override;
    int runModalAlert(const AlertContent& alert) override;
    void terminate() override;
};

}  // namespace lumart::macos
