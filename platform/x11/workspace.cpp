#include "platform/x11/workspace.h"

#include <string>

#include <unistd.h>

#include "platform/shared/page_site.h"
#include "platform/x11/process_state.h"
#include "platform/x11/window_list.h"

namespace lumart::x11 {

X11Workspace::X11Workspace(X11WindowServices& windows)
    : windows_(windows), ownPid_(static_cast<ProcessID>(::getpid())) {}

RunningApplication X11Workspace::applicationFor(ProcessID pid, const std::string& wmClass) {
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = wmClass;
    app.localizedName = entries_.nameFor(wmClass).value_or(wmClass);
    return app;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    const auto active = windows_.activeWindow();
    if (!active || !active->pid) return std::nullopt;
    if (!active->wmClass) return RunningApplication{*active->pid, std::nullopt, std::nullopt};
    return applicationFor(*active->pid, *active->wmClass);
}

std::optional<RunningApplication> X11Workspace::runningApplication(ProcessID pid) {
    // kill() takes 0 and negative ids as process groups, so they must not reach processExists.
    if (pid <= 0) return std::nullopt;
    if (const auto wmClass = windows_.classOfProcess(pid)) return applicationFor(pid, *wmClass);
    // A live process without a classed window is running, but is no application we can name.
    if (processExists(pid)) return RunningApplication{pid, std::nullopt, std::nullopt};
    return std::nullopt;
}

ProcessID X11Workspace::currentProcessIdentifier() { return ownPid_; }

bool X11Workspace::isWaitingForInput(ProcessID pid) { return processWaitsForInput(pid); }

bool X11Workspace::isBrowser(std::string_view wmClass) {
    for (const std::string_view browser :
         {"Chromium", "chromium", "Google-chrome", "Chromium-browser", "firefox", "Firefox",
          "firefox-esr", "Firefox-esr", "Navigator", "Brave-browser", "Vivaldi-stable"}) {
        if (wmClass == browser) return true;
    }
    return false;
}

std::optional<std::string> X11Workspace::pageSite(ProcessID pid) {
    if (auto site = pageSites_.answerFor(pid)) return site;
    const auto wmClass = windows_.classOfProcess(pid);
    if (!wmClass || !isBrowser(*wmClass)) return std::nullopt;
    const auto title = windows_.activeTitle(pid);
    if (!title) return std::nullopt;
    return siteOfTitle(*title, {" - Chromium", " - Google Chrome", " - Brave", " - Vivaldi",
                                " — Mozilla Firefox", " - Mozilla Firefox", " – Mozilla Firefox"});
}

}  // namespace lumart::x11
