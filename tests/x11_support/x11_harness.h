// What the latency benchmark and the soak share to drive a real X server from outside the agent:
// window-owning child processes that report what their windows receive, the agent (or any other
// program) as a child process, and a driver connection that injects keys and clicks with XTest.
//
// Every host is a process of its own running the probe window program (probe_window.cpp, the
// one the end-to-end suite uses too), so the agent sees separate applications with their own
// pids, as on a desktop. The probe stamps an event with CLOCK_MONOTONIC the moment Xlib hands
// it over and writes it down a pipe; the driver stamps the injection on the same clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

using Display = struct _XDisplay;

namespace lumart::x11test {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process of the machine.
std::int64_t nowNanoseconds();

// Median and 99th percentile (nearest rank) of a set of samples, in the samples' unit.
struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
    std::size_t count = 0;
};
Percentiles percentiles(std::vector<double> samples);

// One event a window host saw, as it crosses the pipe.
struct SeenEvent {
    enum Kind : std::uint32_t {
        windowReady = 1,  // `window` is mapped; x, y: its client area's root position
        keyPress,
        keyRelease,
        buttonPress,
        buttonRelease,
    };
    std::uint32_t kind = 0;
    std::uint32_t windowIndex = 0;  // index into the host's window list
    std::int32_t x = 0;             // window-relative for buttons
    std::int32_t y = 0;
    std::uint32_t detail = 0;  // keycode or button
    std::uint32_t padding = 0;
    std::uint64_t window = 0;
    std::int64_t nanoseconds = 0;  // CLOCK_MONOTONIC when Xlib handed the event over
};

struct HostWindow {
    std::string instanceName;
    std::string className;
    int width = 600;
    int height = 400;
    // Where the window manager is asked to put the window (USPosition); nothing leaves the
    // place to the manager.
    std::optional<std::pair<int, int>> position;
    bool reportInput = true;
    // False sets WM_HINTS input to False, so that a click on the window does not take the
    // keyboard focus from another window of the same process.
    bool acceptsFocus = true;
};

// A child process that owns top-level windows and reports their key and button events.
class WindowHost {
public:
    // Starts the probe program with these windows on the display named by $DISPLAY and waits
    // until the window manager has mapped each. Nothing when that did not happen within 30 s.
    static std::unique_ptr<WindowHost> start(std::vector<HostWindow> windows);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    pid_t pid() const { return pid_; }
    std::uint64_t window(std::size_t index) const { return windows_.at(index); }
    std::size_t windowCount() const { return windows_.size(); }

    // The next event, or nothing when none came within the timeout.
    std::optional<SeenEvent> next(std::chrono::nanoseconds timeout);
    // Reads and drops what has arrived until the pipe stays quiet for `quiet`.
    void drain(std::chrono::microseconds quiet = std::chrono::microseconds(2000));

private:
    WindowHost() = default;
    // The next window-ready report (`ready`) or the next input event.
    std::optional<SeenEvent> next(std::chrono::nanoseconds timeout, bool ready);
    pid_t pid_ = -1;
    int events_ = -1;
    std::string buffer_;  // what the probe wrote past the last whole line
    std::vector<std::uint64_t> windows_;
};

// A program run as a child, stopped (SIGTERM, then SIGKILL) when this object goes.
class ChildProcess {
public:
    // `environment` entries ("NAME=value") are added to this process's environment. With an
    // `outputPath`, the child's stdout and stderr go to that file (appended).
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment = {},
                                               const std::string& outputPath = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once the process has exited (reaped here).
    bool running();
    // Resident set size from /proc, in KiB; nothing once it is gone.
    std::optional<long> residentKiB() const;
    // SIGTERM, up to `grace` for it to exit, then SIGKILL. Returns the wait status.
    int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

private:
    ChildProcess() = default;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// The driver's own connection: XTest injection and the window manager's view of the desktop.
class Driver {
public:
    // Nothing without a display.
    static std::unique_ptr<Driver> open();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Display* display() const { return display_; }
    unsigned rightKey() const { return right_; }
    unsigned leftKey() const { return left_; }
    // A letter key ('z') that neither the agent nor the window manager binds.
    unsigned probeKey() const { return probe_; }

    // XTest key press or release, flushed at once.
    void key(unsigned keycode, bool press);
    // XTest motion to the root point, button 1 press and release, flushed at once.
    void click(int rootX, int rootY);
    // Asks the window manager to activate the window and waits until _NET_ACTIVE_WINDOW says so.
    bool activate(std::uint64_t window, std::chrono::milliseconds timeout);
    std::uint64_t activeWindow();
    // The root position of a point of the window.
    std::optional<std::pair<int, int>> rootPosition(std::uint64_t window, int x, int y);
    // Server-wide keyboard repeat: first repeat after `delayMs`, then every `intervalMs`.
    void setAutoRepeat(unsigned delayMs, unsigned intervalMs);
    // Switches the server's auto-repeat off for one key only.
    void disableRepeat(unsigned keycode);
    // Releases the keys this driver may have left down.
    void releaseKeys();

private:
    Driver() = default;
    Display* display_ = nullptr;
    unsigned right_ = 0;
    unsigned left_ = 0;
    unsigned probe_ = 0;
};

// A fresh folder under $TMPDIR (or /tmp), removed with its contents when this object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Starts the agent with its preferences under `configHome`, no session bus (Qt takes the X11
// tray path) and, under AddressSanitizer, no quarantine (freed blocks waiting there would read as
// memory growth).
std::unique_ptr<ChildProcess> startAgent(const std::string& agent, const std::string& configHome,
                                         const std::string& outputPath = {},
                                         const std::vector<std::string>& arguments = {});

// Focuses `focus` and presses RIGHT until a click arrives in window `clicked` of `host` instead
// of the key: the agent has its grab and has read the stored table. False after `timeout`.
bool waitUntilTranslating(Driver& driver, WindowHost& host, std::uint64_t focus,
                          std::uint32_t clicked, std::chrono::seconds timeout);

// Writes the stored profile table the agent reads at start: one profile for `className` with
// both points, in the compact form the agent writes itself. Returns the XDG_CONFIG_HOME value.
std::string writeProfileTable(const std::string& configHome, const std::string& className,
                              double nextX, double nextY, double previousX, double previousY);

}  // namespace lumart::x11test
