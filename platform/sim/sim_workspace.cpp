// The workspace: running applications, the frontmost one, the agent's own process, and whether
// an application has taken the input posted to it.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

std::optional<RunningApplication> SimDesktop::frontmostApplication() {
    ++counters.frontmostApplicationQueries;
    if (!frontmostPID) return std::nullopt;
    for (const auto& app : applications) {
        if (app.processIdentifier == *frontmostPID) return app;
    }
    return std::nullopt;
}

std::optional<RunningApplication> SimDesktop::runningApplication(ProcessID pid) {
    ++counters.runningApplicationLookups;
    for (const auto& app : applications) {
        if (app.processIdentifier == pid) return app;
    }
    return std::nullopt;
}

ProcessID SimDesktop::currentProcessIdentifier() {
    ++counters.ownProcessIdentifierReads;
    return ownPID;
}

bool SimDesktop::isWaitingForInput(ProcessID pid) { return busyApplications.count(pid) == 0; }

TextInputFocus SimDesktop::textInputFocus(ProcessID pid) {
    ++counters.textInputFocusQueries;
    const auto found = textInputFocusOf.find(pid);
    return found == textInputFocusOf.end() ? TextInputFocus::unknown : found->second;
}

void SimDesktop::setTextInputFocus(ProcessID pid, TextInputFocus focus) {
    if (focus == TextInputFocus::unknown) {
        textInputFocusOf.erase(pid);
    } else {
        textInputFocusOf[pid] = focus;
    }
    // What the key path reads has changed for that application: a desktop that binds keys asks
    // the core again, as it does when another application comes to the front.
    if (frontmostPID == pid) tellFrontmostChanged();
}

std::optional<std::string> SimDesktop::pageSite(ProcessID pid) {
    ++counters.pageSiteQueries;
    const auto found = pageSiteOf.find(pid);
    if (found == pageSiteOf.end()) return std::nullopt;
    return found->second;
}

void SimDesktop::setPageSite(ProcessID pid, std::optional<std::string> site) {
    if (site) {
        pageSiteOf[pid] = std::move(*site);
    } else {
        pageSiteOf.erase(pid);
    }
    if (frontmostPID == pid) tellFrontmostChanged();
}

}  // namespace lumart::sim
