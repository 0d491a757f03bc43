// The window list, the applications behind windows and the key grab against a real X server:
// a private Xvfb with openbox as the window manager, windows made by this test as any client
// makes them. Skipped where Xvfb or openbox is not installed.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/x11/window_list.h"
#include "platform/x11/workspace.h"
#include "platform/x11/x11_display.h"

namespace lumart::x11 {
namespace {

using namespace std::chrono_literals;

bool onPath(const char* program) {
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
pid_t spawn(const std::vector<std::string>& argv, const std::string& display) {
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

void stop(pid_t& pid) {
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
    // asks again until it is listed.
    bool waitForWindowManager() {
        Display* d = XOpenDisplay(name.c_str());
        if (!d) return false;
        const Atom stacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
        const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
        const bool running = waitFor(
            [&] {
                XMapWindow(d, probe);
                XSync(d, False);
                Atom type = 0;
                int format = 0;
                unsigned long count = 0;
                unsigned long after = 0;
                unsigned char* data = nullptr;
                bool listed = false;
                if (XGetWindowProperty(d, DefaultRootWindow(d), stacking, 0, 1024, False, XA_WINDOW,
                                       &type, &format, &count, &after, &data) == Success &&
                    data) {
                    const auto* windows = reinterpret_cast<const unsigned long*>(data);
                    listed = std::find(windows, windows + count, probe) != windows + count;
                }
                if (data) XFree(data);
                return listed;
            },
            20000ms);
        XDestroyWindow(d, probe);
        XCloseDisplay(d);
        return running;
    }
    ~Desktop() {
        stop(windowManager_);
        stop(server_);
        if (claimFd_ >= 0) ::close(claimFd_);
    }

    std::string name;

private:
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

constexpr WindowListOptions kOnScreen = kWindowListOnScreenOnly | kWindowListExcludeDesktopElements;

class WindowListServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb") || !onPath("openbox")) return;
        desktop_ = new Desktop;
        if (!desktop_->start() || !desktop_->startWindowManager() ||
            !desktop_->waitForWindowManager()) {
            delete desktop_;
            desktop_ = nullptr;
            return;
        }
        // One client for the whole suite: a new connection would reuse the window ids of the
        // last one, and the window manager may still be forgetting the windows that had them.
        client_ = new Client(desktop_->name);
    }
    static void TearDownTestSuite() {
        delete client_;
        client_ = nullptr;
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override {
        if (!desktop_) GTEST_SKIP() << "needs Xvfb and openbox, running";
        std::string reason;
        display_ = X11Display::open(desktop_->name.c_str(), reason);
        ASSERT_TRUE(display_) << reason;
        windows_ = std::make_unique<X11WindowServices>(*display_);
        workspace_ = std::make_unique<X11Workspace>(*windows_);
        ASSERT_TRUE(client_->get());
    }
    void TearDown() override {
        for (Window w : made_)
            client_->destroy(w);
    }

    Window make(const Client::Spec& spec) {
        const Window window = client_->make(spec);
        made_.push_back(window);
        return window;
    }
    // The entry of the window with that class, once the window manager lists it.
    std::optional<WindowInfo> find(const std::string& wmClass, WindowListOptions options) {
        const auto list = windows_->copyWindowInfo(options, kNullWindowID);
        if (!list) return std::nullopt;
        for (const auto& info : *list) {
            if (info.ownerName == wmClass) return info;
        }
        return std::nullopt;
    }
    std::optional<WindowInfo> waitListed(const std::string& wmClass,
                                         WindowListOptions options = 0) {
        std::optional<WindowInfo> info;
        waitFor([&] { return (info = find(wmClass, options)).has_value(); });
        return info;
    }
    std::vector<std::string> classesFrontToBack() {
        std::vector<std::string> classes;
        if (auto list = windows_->copyWindowInfo(kOnScreen, kNullWindowID)) {
            for (const auto& info : *list)
                classes.push_back(info.ownerName.value_or("?"));
        }
        return classes;
    }

    static Desktop* desktop_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<X11WindowServices> windows_;
    std::unique_ptr<X11Workspace> workspace_;
    static Client* client_;
    std::vector<Window> made_;
};

Desktop* WindowListServerTest::desktop_ = nullptr;
Client* WindowListServerTest::client_ = nullptr;

struct LayerCase {
    const char* wmClass;
    std::vector<const char*> types;
    std::vector<const char*> states;
    bool layerZero;
};

TEST_F(WindowListServerTest, OrdinaryAndDialogWindowsAreLayerZeroEverythingElseIsNot) {
    const LayerCase cases[] = {
        {"LayerNormal", {}, {}, true},
        {"LayerNormalTyped", {"NORMAL"}, {}, true},
        {"LayerDialog", {"DIALOG"}, {}, true},
        {"LayerAbove", {}, {"ABOVE"}, false},
        {"LayerUtility", {"UTILITY"}, {}, false},
        {"LayerToolbar", {"TOOLBAR"}, {}, false},
        {"LayerDock", {"DOCK"}, {}, false},
        {"LayerMenu", {"MENU"}, {}, false},
    };
    for (const auto& c : cases)
        make({c.wmClass, 100, 100, 400, 300, c.types, c.states, {}});
    for (const auto& c : cases) {
        const auto info = waitListed(c.wmClass);
        ASSERT_TRUE(info) << c.wmClass;
        ASSERT_TRUE(info->layer) << c.wmClass;
        EXPECT_EQ(*info->layer == 0, c.layerZero) << c.wmClass << " layer " << *info->layer;
        EXPECT_EQ(info->ownerPID, static_cast<ProcessID>(::getpid())) << c.wmClass;
    }
}

TEST_F(WindowListServerTest, TheFrameIsTheClientAreaInRootCoordinatesAndFollowsAMove) {
    const Window window = make({"Framed", 120, 140, 420, 310, {}, {}, {}});
    // Each answer is the client area where the server has it at that moment; the window
    // manager places (and after the request below, moves) the window in its own time.
    auto matches = [&](double width, double height) {
        const auto info = find("Framed", kOnScreen);
        const auto [x, y] = client_->rootPosition(window);
        const auto again = find("Framed", kOnScreen);
        return info && again && info->bounds == again->bounds &&
               info->bounds == (Rect{double(x), double(y), width, height});
    };
    EXPECT_TRUE(waitFor([&] { return matches(420, 310); }));

    XMoveResizeWindow(client_->get(), window, 300, 200, 500, 350);
    XSync(client_->get(), False);
    EXPECT_TRUE(waitFor([&] { return matches(500, 350); }));
    EXPECT_GT(client_->rootPosition(window).first, 200) << "moved";
}

TEST_F(WindowListServerTest, MinimisedWindowsAndOtherDesktopsAreOffScreen) {
    const Window minimised = make({"Minimised", 100, 100, 400, 300, {}, {}, {}});
    const Window elsewhere = make({"Elsewhere", 100, 100, 400, 300, {}, {}, {}});
    make({"Here", 100, 100, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("Minimised", kOnScreen));
    ASSERT_TRUE(waitListed("Elsewhere", kOnScreen));
    XIconifyWindow(client_->get(), minimised, DefaultScreen(client_->get()));
    client_->setDesktop(elsewhere, 1);
    XSync(client_->get(), False);
    EXPECT_TRUE(waitFor([&] { return !find("Minimised", kOnScreen); }));
    EXPECT_TRUE(waitFor([&] { return !find("Elsewhere", kOnScreen); }));
    EXPECT_TRUE(find("Here", kOnScreen));
    // The whole list still has them.
    EXPECT_TRUE(find("Minimised", 0));
    EXPECT_TRUE(find("Elsewhere", 0));
}

TEST_F(WindowListServerTest, DesktopWindowsAreLeftOutOnlyWhenAsked) {
    make({"Backdrop", 0, 0, 1024, 768, {"DESKTOP"}, {}, {}});
    ASSERT_TRUE(waitListed("Backdrop", kWindowListOnScreenOnly));
    EXPECT_FALSE(find("Backdrop", kOnScreen));
}

TEST_F(WindowListServerTest, FrontToBackFollowsActivationAndTheFrontmostApplicationIsTheActive) {
    const Window back = make({"Back", 100, 100, 400, 300, {}, {}, {}});
    const Window front = make({"Front", 150, 150, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("Back", kOnScreen));
    ASSERT_TRUE(waitListed("Front", kOnScreen));
    client_->activate(front);
    ASSERT_TRUE(waitFor([&] {
        const auto order = classesFrontToBack();
        const auto b = std::find(order.begin(), order.end(), "Back");
        const auto f = std::find(order.begin(), order.end(), "Front");
        return f != order.end() && b != order.end() && f < b;
    }));
    ASSERT_TRUE(waitFor([&] {
        const auto app = workspace_->frontmostApplication();
        return app && app->bundleIdentifier == "Front";
    }));

    client_->activate(back);
    ASSERT_TRUE(waitFor([&] {
        const auto order = classesFrontToBack();
        const auto b = std::find(order.begin(), order.end(), "Back");
        const auto f = std::find(order.begin(), order.end(), "Front");
        return f != order.end() && b != order.end() && b < f;
    }));
    const auto app = workspace_->frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, "Back");
    EXPECT_EQ(app->processIdentifier, static_cast<ProcessID>(::getpid()));
    // No desktop entry names the class: the class is the name.
    EXPECT_EQ(app->localizedName, "Back");
}

TEST_F(WindowListServerTest, ARunningApplicationIsKnownByItsWindowsClass) {
    make({"OwnClass", 100, 100, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("OwnClass", kOnScreen));
    display_->beginTurn();  // a later turn: the lookup reads the list afresh
    const auto app = workspace_->runningApplication(static_cast<ProcessID>(::getpid()));
    ASSERT_TRUE(app);
    // Several windows of this process: the front one's class.
    EXPECT_TRUE(app->bundleIdentifier.has_value());
    EXPECT_EQ(workspace_->runningApplication(0x7ffffff0), std::nullopt) << "no such process";
}

TEST_F(WindowListServerTest, AWindowThatIsGoneDropsOutAtOnce) {
    const Window window = make({"Gone", 100, 100, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("Gone", kOnScreen));
    client_->destroy(window);
    made_.erase(std::find(made_.begin(), made_.end(), window));
    // No waiting: the next query after the server destroyed it does not list it.
    EXPECT_FALSE(find("Gone", kOnScreen));
}

}  // namespace
}  // namespace lumart::x11
