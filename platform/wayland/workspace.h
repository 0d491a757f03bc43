// Running applications on sway. An application is known by its windows: its bundle identifier
// is the app_id of its focused window (an Xwayland window's WM_CLASS class), the key desktop
// entries are named by; its localized name the matching desktop entry's Name, else the app_id.
// Main thread only.
#pragma once

#include "platform/platform.h"
#include "platform/x11/desktop_entries.h"

namespace lumart::wayland {

class AccessibleFocus;
class SwayWindowServices;

class SwayWorkspace final : public Workspace {
public:
    SwayWorkspace(SwayWindowServices& windows, const AccessibleFocus& accessible);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override { return ownPid_; }
    // Its main thread sleeps (state S in /proc), as on X11.
    bool isWaitingForInput(ProcessID pid) override;
    // Sway tells nothing of the focus inside a window: the accessibility bus's answers, kept by
    // its listener (accessible_focus.h), are read without a call.
    TextInputFocus textInputFocus(ProcessID pid) override;
    // The site the bus names. A browser's window title is not read for it here (X11's fallback):
    // where the bus names no page, the browser's profiles apply as an application's.
    std::optional<std::string> pageSite(ProcessID pid) override;

private:
    RunningApplication applicationFor(ProcessID pid, const std::string& appId);

    SwayWindowServices& windows_;
    const AccessibleFocus& accessible_;
    x11::DesktopEntries entries_;
    ProcessID ownPid_;
};

}  // namespace lumart::wayland
