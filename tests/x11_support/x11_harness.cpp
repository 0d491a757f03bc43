#include "tests/x11_support/x11_harness.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace lumart::x11test {

std::int64_t nowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Percentiles percentiles(std::vector<double> samples) {
    Percentiles result;
    result.count = samples.size();
    if (samples.empty()) return result;
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double fraction) {
        // Nearest rank: the smallest sample with at least `fraction` of them at or below it.
        const auto index =
            static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
        return samples[std::clamp<std::size_t>(index, 1, samples.size()) - 1];
    };
    result.median = rank(0.5);
    result.p99 = rank(0.99);
    result.max = samples.back();
    return result;
}

// ----- window hosts ---------------------------------------------------------------------------

namespace {

bool writeWhole(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Waits for an event of `type` on `window`; other events stay queued.
bool waitForEvent(Display* display, Window window, int type, std::int64_t deadline) {
    for (;;) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, type, &event)) return true;
        if (nowNanoseconds() > deadline) return false;
        pollfd watch{ConnectionNumber(display), POLLIN, 0};
        ::poll(&watch, 1, 5);
    }
}

[[noreturn]] void runHost(int out, const std::vector<HostWindow>& spec) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) ::_exit(3);
    const Window root = DefaultRootWindow(display);
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    const long pid = ::getpid();

    std::vector<Window> windows;
    for (const auto& wanted : spec) {
        const int x = wanted.position ? wanted.position->first : 0;
        const int y = wanted.position ? wanted.position->second : 0;
        const Window window = XCreateSimpleWindow(
            display, root, x, y, static_cast<unsigned>(wanted.width),
            static_cast<unsigned>(wanted.height), 0, BlackPixel(display, DefaultScreen(display)),
            WhitePixel(display, DefaultScreen(display)));
        std::string instance = wanted.instanceName;
        std::string className = wanted.className;
        XClassHint classHint{instance.data(), className.data()};
        XSetClassHint(display, window, &classHint);
        XStoreName(display, window, className.c_str());
        XChangeProperty(display, window, netWmPid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = wanted.acceptsFocus ? True : False;
        XSetWMHints(display, window, &hints);
        if (wanted.position) {
            XSizeHints size{};
            size.flags = USPosition | PPosition;
            size.x = x;
            size.y = y;
            XSetWMNormalHints(display, window, &size);
        }
        long mask = StructureNotifyMask;
        if (wanted.reportInput) {
            mask |= KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
        }
        XSelectInput(display, window, mask);
        XMapWindow(display, window);
        windows.push_back(window);
    }
    XFlush(display);

    const std::int64_t deadline = nowNanoseconds() + 10'000'000'000;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (!waitForEvent(display, windows[index], MapNotify, deadline)) ::_exit(4);
    }
    // A window manager places a window where it likes; a requested position is asked for again
    // once the window is managed.
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (!spec[index].position) continue;
        XMoveWindow(display, windows[index], spec[index].position->first,
                    spec[index].position->second);
    }
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XSync(display, False);
    for (std::size_t index = 0; index < windows.size(); ++index) {
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, windows[index], root, 0, 0, &rootX, &rootY, &child);
        SeenEvent ready;
        ready.kind = SeenEvent::windowReady;
        ready.windowIndex = static_cast<std::uint32_t>(index);
        ready.window = windows[index];
        ready.x = rootX;
        ready.y = rootY;
        ready.nanoseconds = nowNanoseconds();
        if (!writeWhole(out, &ready, sizeof ready)) ::_exit(5);
    }

    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const std::int64_t seenAt = nowNanoseconds();
            SeenEvent seen;
            switch (event.type) {
                case KeyPress:
                case KeyRelease:
                    seen.kind =
                        event.type == KeyPress ? SeenEvent::keyPress : SeenEvent::keyRelease;
                    seen.window = event.xkey.window;
                    seen.x = event.xkey.x;
                    seen.y = event.xkey.y;
                    seen.detail = event.xkey.keycode;
                    break;
                case ButtonPress:
                case ButtonRelease:
                    seen.kind = event.type == ButtonPress ? SeenEvent::buttonPress
                                                          : SeenEvent::buttonRelease;
                    seen.window = event.xbutton.window;
                    seen.x = event.xbutton.x;
                    seen.y = event.xbutton.y;
                    seen.detail = event.xbutton.button;
                    break;
                default:
                    continue;
            }
            const auto found = std::find(windows.begin(), windows.end(), seen.window);
            seen.windowIndex = static_cast<std::uint32_t>(found - windows.begin());
            seen.nanoseconds = seenAt;
            if (!writeWhole(out, &seen, sizeof seen)) ::_exit(0);
        }
        pollfd watch{ConnectionNumber(display), POLLIN, 0};
        ::poll(&watch, 1, -1);
        if (watch.revents & (POLLHUP | POLLERR)) ::_exit(6);
    }
}

}  // namespace

std::unique_ptr<WindowHost> WindowHost::start(std::vector<HostWindow> windows) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return nullptr;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return nullptr;
    }
    if (pid == 0) {
        ::close(channel[0]);
        // The host goes with the process that asked for it, however that one ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        runHost(channel[1], windows);
    }
    ::close(channel[1]);
    std::unique_ptr<WindowHost> host(new WindowHost);
    host->pid_ = pid;
    host->events_ = channel[0];
    host->windows_.resize(windows.size());
    for (std::size_t count = 0; count < windows.size(); ++count) {
        const auto ready = host->next(std::chrono::seconds(15));
        if (!ready || ready->kind != SeenEvent::windowReady) return nullptr;
        host->windows_.at(ready->windowIndex) = ready->window;
    }
    return host;
}

WindowHost::~WindowHost() {
    if (events_ >= 0) ::close(events_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<SeenEvent> WindowHost::next(std::chrono::nanoseconds timeout) {
    SeenEvent event;
    auto* bytes = reinterpret_cast<char*>(&event);
    std::size_t got = 0;
    const std::int64_t deadline =
        nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    while (got < sizeof event) {
        const std::int64_t left = deadline - nowNanoseconds();
        // Once a record has begun, its rest is already on its way.
        if (left <= 0 && got == 0) return std::nullopt;
        pollfd watch{events_, POLLIN, 0};
        const int waitMs = got == 0 ? static_cast<int>((left + 999'999) / 1'000'000) : 1000;
        const int ready = ::poll(&watch, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (got == 0) return std::nullopt;
            continue;
        }
        const ssize_t read = ::read(events_, bytes + got, sizeof event - got);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return std::nullopt;
        got += static_cast<std::size_t>(read);
    }
    return event;
}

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
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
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

bool ChildProcess::running() {
    if (reaped_) return false;
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) reaped_ = true;
    return !reaped_;
}

std::optional<long> ChildProcess::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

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
    driver->right_ = XKeysymToKeycode(display, XK_Right);
    driver->left_ = XKeysymToKeycode(display, XK_Left);
    driver->probe_ = XKeysymToKeycode(display, XK_z);
    return driver;
}

Driver::~Driver() {
    if (!display_) return;
    releaseKeys();
    XCloseDisplay(display_);
}

void Driver::key(unsigned keycode, bool press) {
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    XFlush(display_);
}

void Driver::click(int rootX, int rootY) {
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
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XRaiseWindow(display_, window);
    XSync(display_, False);
    const std::int64_t deadline =
        nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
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
    XChangeKeyboardControl(display_, KBKey | KBAutoRepeatMode, &control);
    XSync(display_, False);
}

void Driver::releaseKeys() {
    for (const unsigned keycode : {right_, left_, probe_}) {
        XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

// ----- the agent ------------------------------------------------------------------------------

std::unique_ptr<ChildProcess> startAgent(const std::string& agent, const std::string& configHome,
                                         const std::string& outputPath) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string before = sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "";
    return ChildProcess::start(
        {agent},
        {"XDG_CONFIG_HOME=" + configHome,
         "DBUS_SESSION_BUS_ADDRESS=disabled:", "QT_QPA_PLATFORM=xcb",
         "ASAN_OPTIONS=" + before + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"},
        outputPath);
}

bool waitUntilTranslating(Driver& driver, WindowHost& host, std::uint64_t focus,
                          std::uint32_t clicked, std::chrono::seconds timeout) {
    const std::int64_t deadline =
        nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    while (nowNanoseconds() < deadline) {
        if (!driver.activate(focus, std::chrono::seconds(3))) continue;
        driver.key(driver.rightKey(), true);
        driver.key(driver.rightKey(), false);
        bool translated = false;
        const std::int64_t until = nowNanoseconds() + 300'000'000;
        while (auto seen = host.next(
                   std::chrono::nanoseconds(std::max<std::int64_t>(until - nowNanoseconds(), 0)))) {
            if (seen->kind == SeenEvent::buttonPress && seen->windowIndex == clicked) {
                translated = true;
            }
        }
        if (translated) return true;
    }
    return false;
}

// ----- files ----------------------------------------------------------------------------------

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/lumart-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string writeProfileTable(const std::string& configHome, const std::string& className,
                              double nextX, double nextY, double previousX, double previousY) {
    std::filesystem::create_directories(configHome + "/lumart-yon");
    char points[256];
    std::snprintf(points, sizeof points,
                  "\"next\":{\"x\":%.17g,\"y\":%.17g},\"previous\":{\"x\":%.17g,\"y\":%.17g}",
                  nextX, nextY, previousX, previousY);
    std::ofstream file(configHome + "/lumart-yon/LumartYon.profiles.v1", std::ios::binary);
    file << "{\"" << className << "\":{\"appName\":\"" << className << "\",\"bundleIdentifier\":\""
         << className << "\"," << points << "}}";
    return configHome;
}

}  // namespace lumart::x11test
