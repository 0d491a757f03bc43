// The application object behind the seam: its delegate, event loop, the modal alert (alert.h)
// and termination. The accessory activation policy is set as launching finishes (forwarder.mm).
// Plain C++. Main thread only.
#pragma once

#include "platform/platform.h"

namespace lumart::macos {

class MacApplication final : public Application {
public:
    // Creates the shared application object; without one the process cannot go on.
    MacApplication();

    void setDelegate(ApplicationDelegate* delegate) override;
    void run() override;
    int runModalAlert(const AlertContent& alert) override;
    void terminate() override;
};

}  // namespace lumart::macos
