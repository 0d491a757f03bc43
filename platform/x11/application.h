// The application object over QApplication: the event loop, the modal alert (alert.h), and the
// end of the process. A tray agent has no last window whose closing should quit it, so closing
// the alert never ends the run; and it has no dock and no application menu on X11: the tray icon
// is its only presence. Main thread only.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace lumart::x11 {

class QtApplication final : public Application {
public:
    // Needs the QApplication to exist.
    QtApplication();

    void setDelegate(ApplicationDelegate* delegate) override { delegate_ = delegate; }
    // Tells the delegate that launching has finished from inside the loop, then runs it.
    void run() override;
    // The alert is raised and given the focus.
    int runModalAlert(const AlertContent& alert) override;
    // Ends the process with no tear-down once the hook has run (the saves still on their way
    // to the disk).
    [[noreturn]] void terminate() override;
    void setBeforeExit(std::function<void()> hook) { beforeExit_ = std::move(hook); }

private:
    ApplicationDelegate* delegate_ = nullptr;
    std::function<void()> beforeExit_;
};

}  // namespace lumart::x11
