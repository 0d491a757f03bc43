// NSWorkspace, NSRunningApplication and NSProcessInfo behind the seam. Plain C++. Main thread
// only, but for textInputFocus, which reads a word the focus watch's thread keeps.
#pragma once

#include <optional>

#include "platform/macos/text_focus.h"
#include "platform/platform.h"

namespace lumart::macos {

class MacWorkspace final : public Workspace {
public:
    // Starts watching which element has the focus in the frontmost application.
    MacWorkspace();
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override;
    // macOS tells no other process's input state: the pointer goes back after the core's delay.
    bool isWaitingForInput(ProcessID) override { return true; }
    // From what the focus watch last heard of the Accessibility API, with no call.
    TextInputFocus textInputFocus(ProcessID pid) override { return textFocus_.answerFor(pid); }
    // No page address is asked for yet: a browser's profiles apply as an application's.
    std::optional<std::string> pageSite(ProcessID) override { return std::nullopt; }

private:
    FocusedTextWatch textFocus_;
};

}  // namespace lumart::macos
