// A private X desktop for the backend's server tests (Xvfb with openbox, from the launcher every
// suite shares), and a client that makes windows with the properties EWMH reads.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumart::x11::testing {

using namespace std::chrono_literals;

// A child of its own session with default signals and nothing on its standard streams but the
// pipes asked for: `input` becomes its stdin and `output` its stdout when not -1.
inline pid_t spawn(const std::vector<std::string>& argv, int input = -1, int output = -1) {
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
    ::dup2(input >= 0 ? input : null, 0);
    ::dup2(output >= 0 ? output : null, 1);
    ::dup2(null, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Polls `condition` until it holds; false after `timeout`, which is generous enough for a loaded
// two-core machine under the sanitizers (only a failure waits it out).
template <class F>
bool waitFor(F condition, std::chrono::milliseconds timeout = 20000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A private desktop (Xvfb with openbox) from the launcher every suite shares,
// tests/x11_support/x11_desktop.py, held for as long as this object lives: the launcher keeps it
// until its standard input closes, which also happens when this process dies.
class Desktop {
public:
    // Nothing (and the reason) when the launcher could not start one.
    bool start(std::string& reason) {
        int toLauncher[2];
        int fromLauncher[2];
        if (::pipe2(toLauncher, O_CLOEXEC) != 0) return false;
        if (::pipe2(fromLauncher, O_CLOEXEC) != 0) {
            ::close(toLauncher[0]);
            ::close(toLauncher[1]);
            return false;
        }
        launcher_ = spawn({LUMART_X11_DESKTOP, "--serve", "--size", "1024x768"}, toLauncher[0],
                          fromLauncher[1]);
        ::close(toLauncher[0]);
        ::close(fromLauncher[1]);
        hold_ = toLauncher[1];
        // Its first line names the display once the server and the manager are ready; the
        // launcher gives up on its own after its generous limits, closing the pipe.
        std::string line;
        char c = 0;
        while (::read(fromLauncher[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fromLauncher[0]);
        if (line.rfind("DISPLAY=", 0) != 0) {
            reason = line.rfind("ERROR ", 0) == 0 ? line.substr(6) : "the desktop launcher failed";
            missingPrograms = reason.rfind("missing ", 0) == 0;
            return false;
        }
        name = line.substr(8);
        return true;
    }
    ~Desktop() {
        if (hold_ >= 0) ::close(hold_);
        if (launcher_ > 0) ::waitpid(launcher_, nullptr, 0);
    }

    std::string name;
    bool missingPrograms = false;

private:
    pid_t launcher_ = -1;
    int hold_ = -1;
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
    // As a pager or taskbar asks for it: with the time of the user's action, as one of those
    // gives it from the click, so that the manager never takes the request for an older one.
    void activate(Window window) { clientMessage(window, "_NET_ACTIVE_WINDOW", 2, serverTime()); }

    // The server's time now: the stamp of a property change made for the purpose.
    Time serverTime() {
        if (!clock_) {
            clock_ =
                XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
            XSelectInput(display_, clock_, PropertyChangeMask);
        }
        const Atom stamp = atom("LUMART_TEST_TIME");
        XChangeProperty(display_, clock_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event{};
        XWindowEvent(display_, clock_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }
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
    void clientMessage(Window window, const char* type, long first, Time time = CurrentTime) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = static_cast<long>(time);
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display_, False);
    }

    Display* display_;
    Window clock_ = 0;
};

// The desktop and the one client a whole suite shares: started in SetUpTestSuite, stopped in
// TearDownTestSuite. When no desktop can be had both stay null, and the suite's tests skip (Xvfb
// or openbox is not installed) or fail, with the reason. One client for the whole suite: a new
// connection would reuse the window ids of the last one, and the window manager may still be
// forgetting the windows that had them.
struct SuiteDesktop {
    Desktop* desktop = nullptr;
    Client* client = nullptr;
    std::string reason;
    bool missingPrograms = false;

    void start() {
        desktop = new Desktop;
        if (!desktop->start(reason)) {
            missingPrograms = desktop->missingPrograms;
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
