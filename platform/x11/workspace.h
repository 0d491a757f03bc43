// Running applications on X11. An application is known by its windows: its bundle identifier
// is the WM_CLASS class of its front-most window (the key desktop entries match with
// StartupWMClass), its localized name the matching desktop entry's Name, else the class. A
// process with no window of its own, or a window of a client on another machine, has none.
// Main thread only.
#pragma once

#include "platform/platform.h"
#include "platform/x11/desktop_entries.h"
#include "platform/x11/text_input_rule.h"

namespace lumart::x11 {

class X11WindowServices;
struct ClientWindow;

class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(X11WindowServices& windows);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override;
    bool isWaitingForInput(ProcessID pid) override;
    // From what the accessibility bus last said, without a call (text_focus.h).
    TextInputFocus textInputFocus(ProcessID pid) override { return textFocus_.answerFor(pid); }
    // Filled by the thread that listens to the bus.
    TextFocusCache& textFocusCache() { return textFocus_; }
    // The same for the page each browser shows; where the bus tells nothing of a browser's
    // pages, the stable part of its active window's title stands for the site.
    std::optional<std::string> pageSite(ProcessID pid) override;
    PageSiteCache& pageSiteCache() { return pageSites_; }
    // Whether windows of this WM_CLASS class are a web browser's, whose titles name the page.
    static bool isBrowser(std::string_view wmClass);

private:
    RunningApplication applicationFor(ProcessID pid, const std::string& wmClass);

    X11WindowServices& windows_;
    DesktopEntries entries_;
    ProcessID ownPid_;  // asked once: the agent never forks
    TextFocusCache textFocus_;
    PageSiteCache pageSites_;
};

}  // namespace lumart::x11
