// The application object over the main thread's message loop: the loop itself, the modal
// alert (MessageBoxW) and the end of the process. Windows has no Accessibility permission, so
// there is no trust to ask for: the agent is always trusted. Main thread only.
#pragma once

#include <functional>
#include <utility>

#include "platform/platform.h"

namespace lumart::win32 {

class Win32MainQueue;

class Win32Application final : public Application {
public:
    explicit Win32Application(Win32MainQueue& mainQueue) : mainQueue_(mainQueue) {}

    void setDelegate(ApplicationDelegate* delegate) override { delegate_ = delegate; }
    // Tells the delegate that launching has finished from inside the loop, then runs it until
    // WM_QUIT.
    void run() override;
    // A tray agent has no taskbar button and no main window whatever the policy.
    void setActivationPolicy(ActivationPolicy) override {}
    // The next alert comes to the front.
    void activateIgnoringOtherApps(bool flag) override { activateNextAlert_ = flag; }
    // A message box titled "Lumart Yön" with the message and the informative text, and the
    // alert's own button titles on its buttons.
    int runModalAlert(const AlertContent& alert) override;
    // Ends the process at once, with no tear-down, once the hook below has run: every change
    // was accepted when it was made, and the hook lets the disk catch up with it.
    [[noreturn]] void terminate() override;
    void setBeforeExit(std::function<void()> hook) { beforeExit_ = std::move(hook); }

private:
    Win32MainQueue& mainQueue_;
    ApplicationDelegate* delegate_ = nullptr;
    bool activateNextAlert_ = false;
    std::function<void()> beforeExit_;
};

// Always trusted: Windows lets any process of the session hook keys and send input (though
// not into the windows of elevated processes).
class AlwaysTrusted final : public AccessibilityServices {
public:
    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithOptions(bool) override { return true; }
};

}  // namespace lumart::win32
