// A private X desktop for the backend's server tests: Xvfb on a free display of 50...69 with
// openbox, and a client that makes windows with the properties EWMH reads.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumart::x11::testing {

using namespace std::chrono_literals;

inline bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        const auto end = std::min(paths.find(':', start), paths.size());
        const std::string candidate = paths.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A child of its own session with default signals and nothing on its standard streams.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& display) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        std::signal(signal, SIG_DFL);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

inline void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

template <class F>
bool waitFor(F condition, std::chrono::milliseconds timeout = 10000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Xvfb on a free display of 50...69 (claimed with a lock of ours, as parallel runs need), and
// openbox on it.
class Desktop {
public:
    static pid_t lockOwner(int number) {
        std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
        long pid = -1;
        lock >> pid;
        return lock ? static_cast<pid_t>(pid) : -1;
    }

    bool start() {
        for (int number = 50; number < 70; ++number) {
            const std::string n = std::to_string(number);
            const std::string claim = "/tmp/.lumart-x11-test-display-" + n;
            const int fd = ::open(claim.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
                ::access(("/tmp/.X" + n + "-lock").c_str(), F_OK) == 0 ||
                ::access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) == 0) {
                ::close(fd);
                continue;
            }
            name = ":" + n;
            server_ =
                spawn({"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                      name);
            // The display is ours only if the server answering there is the one we started,
            // as its lock file says: another run may have taken the number meanwhile.
            const bool ours = waitFor([&] {
                if (lockOwner(number) != server_) return false;
                Display* probe = XOpenDisplay(name.c_str());
                if (probe) XCloseDisplay(probe);
                return probe != nullptr;
            });
            if (ours) {
                claimFd_ = fd;
                return true;
            }
            stop(server_);
            ::close(fd);
        }
        return false;
    }
    bool startWindowManager() {
        windowManager_ = spawn({"openbox", "--sm-disable"}, name);
        return windowManager_ > 0;
    }
    // Until the manager manages a window of ours. It names its check window before it is
    // ready, and map requests that arrive while it starts may be dropped: the probe window
    // asks again until it is listed. The probe's connection stays open as long as the desktop:
    // the server would give a later connection the same window ids, and a window made with the
    // probe's id before the manager has forgotten the probe takes the probe's size.
    bool waitForWindowManager() {
        probeDisplay_ = XOpenDisplay(name.c_str());
        Display* d = probeDisplay_;
        if (!d) return false;
        const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
        const bool running = waitFor(
            [&] {
                XMapWindow(d, probe);
                XSync(d, False);
                return listed(d, probe);
            },
            20000ms);
        XDestroyWindow(d, probe);
        XSync(d, False);
        return running && waitFor([&] { return !listed(d, probe); });
    }
    ~Desktop() {
        if (probeDisplay_) XCloseDisplay(probeDisplay_);
        stop(windowManager_);
        stop(server_);
        if (claimFd_ >= 0) ::close(claimFd_);
    }

    std::string name;

private:
    // Whether the manager lists the window in _NET_CLIENT_LIST_STACKING.
    static bool listed(Display* d, Window window) {
        const Atom stacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(d, DefaultRootWindow(d), stacking, 0, 1024, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            const auto* windows = reinterpret_cast<const unsigned long*>(data);
            found = std::find(windows, windows + count, window) != windows + count;
        }
        if (data) XFree(data);
        return found;
    }

    Display* probeDisplay_ = nullptr;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    int claimFd_ = -1;
};

// A client of the desktop that makes windows, and the properties EWMH reads.
class Client {
public:
    explicit Client(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~Client() {
        if (display_) XCloseDisplay(display_);
    }
    Display* get() const { return display_; }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    struct Spec {
        std::string wmClass;
        int x = 100;
        int y = 100;
        unsigned width = 400;
        unsigned height = 300;
        std::vector<const char*> types;   // _NET_WM_WINDOW_TYPE_...
        std::vector<const char*> states;  // _NET_WM_STATE_...
        std::optional<long> desktop;
    };
    Window make(const Spec& spec) {
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), spec.x,
                                                  spec.y, spec.width, spec.height, 0, 0, 0xffffff);
        XClassHint hint{const_cast<char*>("test"), const_cast<char*>(spec.wmClass.c_str())};
        XSetClassHint(display_, window, &hint);
        setAtoms(window, "_NET_WM_WINDOW_TYPE", spec.types, "_NET_WM_WINDOW_TYPE_");
        setAtoms(window, "_NET_WM_STATE", spec.states, "_NET_WM_STATE_");
        if (spec.desktop) {
            XChangeProperty(display_, window, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&*spec.desktop),
                            1);
        }
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }
    void destroy(Window window) {
        XDestroyWindow(display_, window);
        XSync(display_, False);
    }
    // Where the client area is in root coordinates, as the server says.
    std::pair<int, int> rootPosition(Window window) const {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // Asks the window manager to activate (focus and raise) the window, as a pager would.
    void activate(Window window) { clientMessage(window, "_NET_ACTIVE_WINDOW", 2); }
    void setDesktop(Window window, long desktop) {
        clientMessage(window, "_NET_WM_DESKTOP", desktop);
    }

private:
    void setAtoms(Window window, const char* property, const std::vector<const char*>& names,
                  const std::string& prefix) {
        if (names.empty()) return;
        std::vector<Atom> atoms;
        for (const char* n : names)
            atoms.push_back(atom((prefix + n).c_str()));
        XChangeProperty(display_, window, atom(property), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()),
                        static_cast<int>(atoms.size()));
    }
    void clientMessage(Window window, const char* type, long first) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display_, False);
    }

    Display* display_;
};

// The desktop and the one client a whole suite shares: started in SetUpTestSuite, stopped in
// TearDownTestSuite. Without Xvfb or openbox, or when they will not start, both stay null and the
// suite's tests skip. One client for the whole suite: a new connection would reuse the window ids
// of the last one, and the window manager may still be forgetting the windows that had them.
struct SuiteDesktop {
    Desktop* desktop = nullptr;
    Client* client = nullptr;

    void start() {
        if (!onPath("Xvfb") || !onPath("openbox")) return;
        desktop = new Desktop;
        if (!desktop->start() || !desktop->startWindowManager() ||
            !desktop->waitForWindowManager()) {
            delete desktop;
            desktop = nullptr;
            return;
        }
        client = new Client(desktop->name);
    }
    void stop() {
        delete client;
        client = nullptr;
        delete desktop;
        desktop = nullptr;
    }
};

}  // namespace lumart::x11::testing
