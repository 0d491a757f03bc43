// The application object over the main thread's message loop: the loop itself, the modal
// alert (alert.h) and the end of the process. Main thread only.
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
    int runModalAlert(const AlertContent& alert) override;
    // Ends the process at once, with no tear-down, once the hook below has run: every change
    // was accepted when it was made, and the hook lets the disk catch up with it.
    [[noreturn]] void terminate() override;
    void setBeforeExit(std::function<void()> hook) { beforeExit_ = std::move(hook); }

private:
    Win32MainQueue& mainQueue_;
    ApplicationDelegate* delegate_ = nullptr;
    std::function<void()> beforeExit_;
};

}  // namespace lumart::win32
