// Running applications on sway. An application is known by its windows: its bundle identifier
// is the app_id of its focused window (an Xwayland window's WM_CLASS class), the key desktop
// entries are named by; its localized name the matching desktop entry's Name, else the app_id.
// Main thread only.
#pragma once

#include "platform/platform.h"
#include "platform/x11/desktop_entries.h"

namespace lumart::wayland {

class SwayWindowServices;

class SwayWorkspace final : public Workspace {
public:
    explicit SwayWorkspace(SwayWindowServices& windows);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override { return ownPid_; }
    // Its main thread sleeps (state S in /proc), as on X11.
    bool isWaitingForInput(ProcessID pid) override;
    // Sway tells nothing of the focus inside a window; the accessibility bus is not asked here
    // yet, so an arrow is decided as if no text field had the focus.
    TextInputFocus textInputFocus(ProcessID) override { return TextInputFocus::unknown; }
    // Nor is a browser asked its page's address: its profiles apply as an application's.
    std::optional<std::string> pageSite(ProcessID) override { return std::nullopt; }

private:
    RunningApplication applicationFor(ProcessID pid, const std::string& appId);

    SwayWindowServices& windows_;
    x11::DesktopEntries entries_;
    ProcessID ownPid_;
};

}  // namespace lumart::wayland
