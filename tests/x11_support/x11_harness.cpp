/*
 * Starts the probe windows and other programs as child processes, feeds them faked X input and
 * reads back what arrived, with timing. WindowHost runs the probe with its stdout on a pipe and
 * turns its lines into SeenEvent values; Driver holds its own X connection and sends keys, clicks
 * and activation requests through the server. The two meet only in the X server, so a caller sends
 * with Driver and then waits on the host for the result. ChildProcess owns a spawned program until
 * it is reaped, and waitUntilTranslating joins driver and host to find out when the agent has
 * begun to act.
 */
#include "tests/x11_support/x11_harness.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace lumart::x11test {

// The probe stamps its t= fields from the same clock, so a time taken here can be subtracted from
// SeenEvent::nanoseconds directly. Changes to the wall clock do not disturb deadlines built on it.
std::int64_t nowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Takes the samples by value because it sorts them. With no samples only count is set, and the
// other fields keep their defaults.
Percentiles percentiles(std::vector<double> samples) {
    Percentiles result;
    result.count = samples.size();
    if (samples.empty()) return result;
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double fraction) {
        // Nearest rank: the smallest sample with at least `fraction` of them at or below it.
        const auto index =
            static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
        // With 10 samples, 0.5 gives rank 5 and so element 4, while 0.99 gives 9.9, rounded up to
        // rank 10, the largest. The clamp keeps the rank at 1 or more, so the subtraction cannot
        // wrap around.
        return samples[std::clamp<std::size_t>(index, 1, samples.size()) - 1];
    };
    result.median = rank(0.5);
    result.p99 = rank(0.99);
    result.max = samples.back();
    return result;
}

// ----- window hosts ---------------------------------------------------------------------------

namespace {

// The probe program's arguments for `windows`: one window each, separated by --and.
std::vector<std::string> probeArguments(const std::vector<HostWindow>& windows) {
    // The path comes first because start() uses argument 0 both as the file to execute and as
    // argv[0].
    std::vector<std::string> arguments{LUMART_PROBE_WINDOW_PATH};
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const HostWindow& window = windows[index];
        if (index > 0) arguments.emplace_back("--and");
        std::string geometry = std::to_string(window.width) + "x" + std::to_string(window.height);
        // A size without an offset, such as 300x200, makes the probe leave the placing to the
        // window manager; 300x200+10+20 asks for that position.
        if (window.position) {
            geometry += "+" + std::to_string(window.position->first) + "+" +
                        std::to_string(window.position->second);
        }
        arguments.insert(arguments.end(),
                         {"--geometry", geometry, "--class", window.className, "--name",
                          window.instanceName, "--title", window.className});
        if (!window.acceptsFocus) arguments.emplace_back("--no-focus");
        if (!window.reportInput) arguments.emplace_back("--no-input");
    }
    return arguments;
}

// The value of `name=` in a probe line, as a number (hexadecimal after 0x).
std::optional<long long> lineField(std::string_view line, std::string_view name) {
    // Only a whole field name counts. In "button-press button=1 x=12 root-x=112", a search for
    // "button" passes over the first word because '-' follows it, and a search for "x" cannot
    // match inside root-x because '-' stands before it.
    std::size_t at = 0;
    while ((at = line.find(name, at)) != std::string_view::npos) {
        const bool starts = at == 0 || line[at - 1] == ' ';
        const std::size_t value = at + name.size();
        if (starts && value < line.size() && line[value] == '=') {
            // For the last field find() returns npos, and substr cuts the oversized length to the
            // end of the line. The copy supplies the terminating zero that strtoll needs.
            const std::string text(line.substr(value + 1, line.find(' ', value) - value - 1));
            char* end = nullptr;
            const long long number = std::strtoll(text.c_str(), &end, 0);
            // A value that does not begin with a number, such as keysym=Right, yields nothing
            // rather than 0.
            if (end != text.c_str()) return number;
            return std::nullopt;
        }
        at = value;
    }
    return std::nullopt;
}

// A probe line as an event; nothing for the lines the host does not report (focus, geometry).
std::optional<SeenEvent> parseLine(std::string_view line) {
    static const std::pair<std::string_view, SeenEvent::Kind> kinds[] = {
        {"ready ", SeenEvent::windowReady},
        {"key-press ", SeenEvent::keyPress},
        {"key-release ", SeenEvent::keyRelease},
        {"button-press ", SeenEvent::buttonPress},
        {"button-release ", SeenEvent::buttonRelease},
    };
    SeenEvent seen;
    for (const auto& [prefix, kind] : kinds) {
        if (line.substr(0, prefix.size()) == prefix) seen.kind = kind;
    }
    // Kind 0 stands for "no prefix matched", so no enumerator in the table may have the value 0.
    if (seen.kind == 0) return std::nullopt;
    // A field the line lacks reads as 0; key lines, for instance, carry no x or y.
    const auto number = [&](std::string_view name) { return lineField(line, name).value_or(0); };
    seen.windowIndex = static_cast<std::uint32_t>(number("index"));
    seen.x = static_cast<std::int32_t>(number("x"));
    seen.y = static_cast<std::int32_t>(number("y"));
    // A ready line gives x and y in root coordinates, a button line relative to the window that
    // received it.
    if (seen.kind == SeenEvent::windowReady) {
        seen.window = static_cast<std::uint64_t>(number("window"));
    } else {
        const bool key = seen.kind == SeenEvent::keyPress || seen.kind == SeenEvent::keyRelease;
        seen.detail = static_cast<std::uint32_t>(number(key ? "keycode" : "button"));
        seen.nanoseconds = number("t");
    }
    return seen;
}

}  // namespace

// Returns only when each requested window has reported itself ready, so window ids are known from
// the start. A failure at any step gives nullptr.
std::unique_ptr<WindowHost> WindowHost::start(std::vector<HostWindow> windows) {
    int channel[2];
    // Close-on-exec keeps both pipe ends out of programs started later. A stray copy of the write
    // end would keep the pipe open after the probe has died, and next() would wait out its timeout
    // instead of seeing the end.
    if (::pipe2(channel, O_CLOEXEC) != 0) return nullptr;
    const auto arguments = probeArguments(windows);
    // These pointers borrow from `arguments`, which must stay unchanged until the exec. All of it
    // is built before the fork, leaving the child nothing to allocate.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return nullptr;
    }
    // The copy dup2 makes on descriptor 1 does not inherit close-on-exec, so it survives into the
    // probe. If execv fails, _exit skips the parent's exit handlers and buffered output; the pipe
    // then closes and the wait for ready lines below fails at once.
    if (pid == 0) {
        ::dup2(channel[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    // From here the host owns the process and the read end, so each early return below also kills
    // and reaps the probe.
    std::unique_ptr<WindowHost> host(new WindowHost);
    host->pid_ = pid;
    host->events_ = channel[0];
    host->windows_.resize(windows.size());
    // Each window is mapped once the window manager has placed it; generous, as a loaded
    // machine may take its time.
    for (std::size_t count = 0; count < windows.size(); ++count) {
        // The limit applies to each window, not to the whole start. Input lines that arrive in
        // between are dropped, since only ready lines are asked for.
        const auto ready = host->next(std::chrono::seconds(30), true);
        if (!ready || ready->windowIndex >= windows.size()) return nullptr;
        host->windows_.at(ready->windowIndex) = ready->window;
    }
    return host;
}

// SIGKILL cannot be held off by the probe, so the waitpid that follows does not hang on a process
// ignoring a signal, and no zombie remains.
WindowHost::~WindowHost() {
    if (events_ >= 0) ::close(events_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<SeenEvent> WindowHost::next(std::chrono::nanoseconds timeout) {
    return next(timeout, false);
}

// `ready` chooses between ready lines and input events; lines of the other sort are consumed and
// lost. Nothing is returned both on timeout and when the pipe ends, so a caller cannot tell the
// two apart.
std::optional<SeenEvent> WindowHost::next(std::chrono::nanoseconds timeout, bool ready) {
    const std::int64_t deadline =
        nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    for (;;) {
        // One read can bring several lines or part of one. Complete lines are served before any
        // waiting, even with a zero timeout, and an unfinished tail stays in buffer_ until the
        // rest arrives.
        for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            const auto seen = parseLine(line);
            if (seen && (seen->kind == SeenEvent::windowReady) == ready) return seen;
        }
        const std::int64_t left = deadline - nowNanoseconds();
        if (left <= 0) return std::nullopt;
        pollfd watch{events_, POLLIN, 0};
        // Rounds up to whole milliseconds: 1,500,000 ns becomes 2 ms and 1 ns becomes 1 ms.
        // Rounding down would turn the last fraction into poll(0) and spin until the deadline.
        const int polled = ::poll(&watch, 1, static_cast<int>((left + 999'999) / 1'000'000));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        char bytes[4096];
        const ssize_t read = ::read(events_, bytes, sizeof bytes);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return std::nullopt;
        buffer_.append(bytes, static_cast<std::size_t>(read));
    }
}

// Each event starts the quiet period afresh, so this returns only after a full gap without input
// events, or when the pipe ends. A key that keeps repeating faster than `quiet` keeps it here.
void WindowHost::drain(std::chrono::microseconds quiet) {
    while (next(quiet)) {
    }
}

// ----- child processes ------------------------------------------------------------------------

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& environment,
                                                  const std::string& outputPath) {
    if (arguments.empty()) return nullptr;
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        // Compares whole names up to the '=', so overriding PATH leaves PATH_EXTRA alone. The
        // inherited entry is left out because with two entries of one name the child might read
        // the old one.
        const bool overridden = std::any_of(environment.begin(), environment.end(), [&](auto& e) {
            return std::string_view(e).substr(0, e.find('=')) == name;
        });
        if (!overridden) entries.emplace_back(text);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // `entries` must be complete by now: adding to it later could move the strings these pointers
    // refer to.
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Order matters: descriptor 1 is opened first, then copied to 2, so both streams share one
    // file and append in sequence. With an empty path the child keeps the caller's streams.
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // Returns an error number instead of setting errno, and looks the program up in PATH when its
    // name has no slash.
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return nullptr;
    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->pid_ = pid;
    return child;
}

ChildProcess::~ChildProcess() {
    if (!reaped_) stop();
}

// Reaps the child as a side effect. Once that has happened the pid may belong to another process,
// so reaped_ must be checked before any further wait or kill.
bool ChildProcess::running() {
    if (reaped_) return false;
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) reaped_ = true;
    return !reaped_;
}

// A process that has exited but is not yet reaped has no VmRSS line, so the result is then empty.
// strtol skips the padding after the colon and stops at the unit.
std::optional<long> ChildProcess::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

// Asks with SIGTERM, polls through running() for the grace period, then forces the end. The result
// is the raw wait status, to be read with WIFEXITED and its relatives; later calls return the same
// value.
int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (reaped_) return status_;
    ::kill(pid_, SIGTERM);
    const std::int64_t deadline =
        nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(grace).count();
    while (running() && nowNanoseconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
    return status_;
}

// ----- the driver -----------------------------------------------------------------------------

std::unique_ptr<Driver> Driver::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    std::unique_ptr<Driver> driver(new Driver);
    driver->display_ = display;
    // Keycodes are looked up once, so a keyboard layout changed after opening is not noticed.
    driver->right_ = XKeysymToKeycode(display, XK_Right);
    driver->left_ = XKeysymToKeycode(display, XK_Left);
    driver->probe_ = XKeysymToKeycode(display, XK_z);
    return driver;
}

Driver::~Driver() {
    if (!display_) return;
    // Must come before the connection closes, so that no faked key or button is left held down in
    // the server for others.
    releaseKeys();
    XCloseDisplay(display_);
}

// Flushing sends the event without waiting for the server to handle it, so it may still be under
// way on return.
void Driver::key(unsigned keycode, bool press) {
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    XFlush(display_);
}

void Driver::click(int rootX, int rootY) {
    // A faked button event happens wherever the pointer is, so the motion has to go first. Screen
    // -1 means the one the pointer is on.
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

std::uint64_t Driver::activeWindow() {
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::uint64_t window = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), active, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        // Xlib delivers 32-bit property items as an array of long, even where long has 64 bits,
        // hence the cast. Without a usable property the result stays 0.
        window = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return window;
}

bool Driver::activate(std::uint64_t window, std::chrono::milliseconds timeout) {
    const Window root = DefaultRootWindow(display_);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;  // from a pager: the window manager obeys at once
    message.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with the substructure masks, which is how it reaches the
    // window manager rather than the target window.
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XRaiseWindow(display_, window);
    XSync(display_, False);
    const std::int64_t deadline =
        nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    // Sending is only a request, so success is judged by what the window manager publishes on the
    // root window.
    while (activeWindow() != window) {
        if (nowNanoseconds() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XSync(display_, False);
    return true;
}

std::optional<std::pair<int, int>> Driver::rootPosition(std::uint64_t window, int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                               &child)) {
        return std::nullopt;
    }
    return std::pair{rootX, rootY};
}

void Driver::setAutoRepeat(unsigned delayMs, unsigned intervalMs) {
    XAutoRepeatOn(display_);
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delayMs, intervalMs);
    XSync(display_, False);
}

void Driver::disableRepeat(unsigned keycode) {
    XKeyboardControl control{};
    control.key = static_cast<int>(keycode);
    control.auto_repeat_mode = AutoRepeatModeOff;
    // KBKey limits the change to this one key; without it the mode would apply to the whole
    // keyboard.
    XChangeKeyboardControl(display_, KBKey | KBAutoRepeatMode, &control);
    XSync(display_, False);
}

// Sends releases without tracking what is down. The final sync makes the server process them
// before the caller goes on or disconnects.
void Driver::releaseKeys() {
    for (const unsigned keycode : {right_, left_, probe_}) {
        XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

// ----- the agent ------------------------------------------------------------------------------

std::unique_ptr<ChildProcess> startAgent(const std::string& agent, const std::string& configHome,
                                         const std::string& outputPath,
                                         const std::vector<std::string>& arguments) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // The caller's options go first because the sanitizer lets a later setting win: detect_leaks=0
    // becomes "detect_leaks=0:quarantine_size_mb=0:...". Unset or empty, it adds no leading colon.
    const std::string before = sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "";
    std::vector<std::string> command{agent};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return ChildProcess::start(
        command,
        {"XDG_CONFIG_HOME=" + configHome,
         "DBUS_SESSION_BUS_ADDRESS=disabled:", "QT_QPA_PLATFORM=xcb",
         "ASAN_OPTIONS=" + before + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"},
        outputPath);
}

// Taps Right with `focus` active until a tap comes back as a click in window `clicked`. The
// deadline is checked only between taps, so a call can run past `timeout` by one activation and
// one wait for an answer.
bool waitUntilTranslating(Driver& driver, WindowHost& host, std::uint64_t focus,
                          std::uint32_t clicked, std::chrono::seconds timeout) {
    const std::int64_t deadline =
        nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    while (nowNanoseconds() < deadline) {
        if (!driver.activate(focus, std::chrono::seconds(3))) continue;
        driver.key(driver.rightKey(), true);
        driver.key(driver.rightKey(), false);
        // Each press comes back as the click or as the key itself; only then the next one, so
        // that no answer is still on its way when this returns.
        const std::int64_t until = nowNanoseconds() + 10'000'000'000;
        while (nowNanoseconds() < until) {
            const auto seen = host.next(std::chrono::milliseconds(100));
            if (!seen) continue;
            if (seen->kind == SeenEvent::buttonPress && seen->windowIndex == clicked) return true;
            // The key arrived unchanged, so it was not translated yet and another tap is due.
            // Releases and clicks in other windows are skipped.
            if (seen->kind == SeenEvent::keyPress && seen->detail == driver.rightKey()) break;
        }
    }
    return false;
}

// ----- files ----------------------------------------------------------------------------------

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, so path_ does not depend on the working directory.
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/lumart-XXXXXX";
    // mkdtemp fills in the X characters in place. On failure path_ stays empty, and the destructor
    // then removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The error_code overload reports failures without throwing, which matters in a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string writeProfileTable(const std::string& configHome, const std::string& className,
                              double nextX, double nextY, double previousX, double previousY) {
    std::filesystem::create_directories(configHome + "/lumart-yon");
    char points[256];
    // 17 significant digits let each double be read back exactly. A number takes at most 24
    // characters, so four of them and the fixed text fit in the buffer.
    std::snprintf(points, sizeof points,
                  "\"next\":{\"x\":%.17g,\"y\":%.17g},\"previous\":{\"x\":%.17g,\"y\":%.17g}",
                  nextX, nextY, previousX, previousY);
    std::ofstream file(configHome + "/lumart-yon/LumartYon.profiles.v1", std::ios::binary);
    file << "{\"" << className << "\":{\"appName\":\"" << className << "\",\"bundleIdentifier\":\""
         << className << "\"," << points << "}}";
    // Handing the folder back lets the call stand directly as startAgent's configHome; the file is
    // closed, and so flushed, as the function returns.
    return configHome;
}

}  // namespace lumart::x11test
