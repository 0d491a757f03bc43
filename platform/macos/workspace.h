// NSWorkspace, NSRunningApplication and NSProcessInfo behind the seam. Plain C++. Main thread
// only.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace lumart::macos {

class MacWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override;
    // macOS tells no other process's input state: the pointer goes back after the core's delay.
    bool isWaitingForInput(ProcessID) override { return true; }
    // Not asked of the Accessibility API yet: every arrow is decided as before.
    TextInputFocus textInputFocus(ProcessID) override { return TextInputFocus::unknown; }
    // No page address is asked for yet: a browser's profiles apply as an application's.
    std::optional<std::string> pageSite(ProcessID) override { return std::nullopt; }
};

}  // namespace lumart::macos
