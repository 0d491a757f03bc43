#include "platform/x11/workspace.h"

#include <cerrno>
#include <fstream>
#include <string>

#include <signal.h>
#include <unistd.h>

#include "platform/x11/window_list.h"

namespace lumart::x11 {

namespace {

bool processExists(ProcessID pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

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
    if (pid <= 0) return std::nullopt;
    if (const auto wmClass = windows_.classOfProcess(pid)) return applicationFor(pid, *wmClass);
    // A live process without a classed window is running, but is no application we can name.
    if (processExists(pid)) return RunningApplication{pid, std::nullopt, std::nullopt};
    return std::nullopt;
}

ProcessID X11Workspace::currentProcessIdentifier() { return ownPid_; }

// The state letter of the process's main thread, after the last ')' of /proc/<pid>/stat (the
// command name before it may hold anything). A toolkit's main thread that has read its X
// connection dry sleeps in poll: S. Running or runnable (R), in the disk (D) or stopped (T, t),
// it has not yet taken what was sent; a process that is gone, or not ours to read, cannot say.
bool X11Workspace::isWaitingForInput(ProcessID pid) {
    if (pid <= 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    const char state = line[close + 2];
    return state != 'R' && state != 'D' && state != 'T' && state != 't';
}

}  // namespace lumart::x11
