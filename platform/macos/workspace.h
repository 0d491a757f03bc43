// NSWorkspace, NSRunningApplication and NSProcessInfo behind the seam. Plain C++. Main thread
// only, but for textInputFocus and pageSite, which read what the focus watch's thread keeps.
#pragma once

#include <optional>

#include "platform/macos/text_focus.h"
#include "platform/platform.h"

namespace lumart::macos {

class MacWorkspace final : public Workspace {
public:
    // Starts watching which element has the focus in the frontmost application, and which page
    // a browser in front shows.
    MacWorkspace();
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override;
    // macOS tells no other process's input state: the pointer goes back after the core's delay.
    bool isWaitingForInput(ProcessID) override { return true; }
    // From what the focus watch last heard of the Accessibility API, with no call.
    TextInputFocus textInputFocus(ProcessID pid) override { return textFocus_.answerFor(pid); }
    // From the focus watch's last reading of the browser's page address, with no call.
    std::optional<std::string> pageSite(ProcessID pid) override { return textFocus_.siteFor(pid); }

private:
    FocusedTextWatch textFocus_;
};

}  // namespace lumart::macos
