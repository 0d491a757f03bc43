// Plain Xlib windows of one process that write one line to stdout for every key, button, focus
// and geometry event they receive, so a test can tell exactly what reached an application, in
// the order the X server delivered it. The end-to-end suite reads the lines from Python; the
// soak and the latency benchmark through WindowHost (x11_harness.h). Each window paints itself
// white with a grid of grey lines every 50 pixels, so a screenshot shows where it is.
//
// Usage: lumart_probe_window [--grab-arrows] WINDOW [--and WINDOW]...
//   WINDOW: [--geometry WxH[+X+Y]] [--class CLASS] [--name NAME] [--title TITLE]
//           [--no-focus] [--no-input] [--buttons] [--dock]
//   --geometry   size, and the position asked of the window manager; without +X+Y the manager
//                places the window (default 400x300+200+150)
//   --class      WM_CLASS class (default LumartProbe); --name its instance (lumart-probe)
//   --no-focus   WM_HINTS input False: a click does not take the focus from another window
//   --no-input   no key or button events are selected (a window that only takes up room)
//   --buttons    a toolbar along the top and a bar along the bottom, each with three buttons
//                laid out as applications lay them out: 10 from the left edge, centred, and
//                10 from the right edge (40 x 20 each, 5 inside the bar). They follow the
//                window's size, and a button line names the one pressed: on=top-left,
//                on=bottom-centre, ..., or on=none
//   --dock       _NET_WM_WINDOW_TYPE_DOCK: a panel or dock, as a task bar marks its window
//   --grab-arrows  passive grabs of the unmodified Left and Right keys on the root window, as a
//                  hotkey program would, so nobody else can grab them ("grabbed" once held)
//
// Lines (one event each, flushed at once). `index` is the window's place on the command line,
// `t` CLOCK_MONOTONIC in nanoseconds when Xlib handed the event over:
//   ready window=0x... pid=N index=0 x=10 y=20   (mapped; the client area's root position)
//   key-press keysym=Right state=0x1 keycode=114 index=0 t=...     (key-release likewise)
//   button-press button=1 x=12 y=34 root-x=112 root-y=134 index=0 t=...   (button-release likewise)
//   focus-in mode=0 detail=3 index=0 t=...        (focus-out likewise)
//   configure x=10 y=20 width=300 height=200 index=0   (the client area in root coordinates)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace {

struct WindowOptions {
    unsigned width = 400;
    unsigned height = 300;
    std::optional<std::pair<int, int>> position = std::pair{200, 150};
    std::string wmClass = "LumartProbe";
    std::string instance = "lumart-probe";
    std::string title = "Lumart probe";
    bool acceptsFocus = true;
    bool reportsInput = true;
    bool buttons = false;
    bool dock = false;
};

struct Options {
    std::vector<WindowOptions> windows{1};
    bool grabArrows = false;
};

struct ProbeWindow {
    WindowOptions options;
    Window id = 0;
    bool announced = false;
};

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool parseGeometry(const char* text, WindowOptions& window) {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    const int mask = XParseGeometry(text, &x, &y, &width, &height);
    if ((mask & (WidthValue | HeightValue)) != (WidthValue | HeightValue)) return false;
    window.width = width;
    window.height = height;
    window.position.reset();
    if ((mask & (XValue | YValue)) == (XValue | YValue)) window.position = std::pair{x, y};
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        WindowOptions& window = options.windows.back();
        if (arg == "--grab-arrows") {
            options.grabArrows = true;
        } else if (arg == "--and") {
            options.windows.emplace_back();
        } else if (arg == "--no-focus") {
            window.acceptsFocus = false;
        } else if (arg == "--no-input") {
            window.reportsInput = false;
        } else if (arg == "--buttons") {
            window.buttons = true;
        } else if (arg == "--dock") {
            window.dock = true;
        } else if (i + 1 >= argc) {
            return false;
        } else if (arg == "--geometry") {
            if (!parseGeometry(argv[++i], window)) return false;
        } else if (arg == "--class") {
            window.wmClass = argv[++i];
        } else if (arg == "--name") {
            window.instance = argv[++i];
        } else if (arg == "--title") {
            window.title = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

const char* keysymName(XKeyEvent& event) {
    const KeySym sym = XLookupKeysym(&event, 0);
    const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
    return name ? name : "none";
}

std::pair<int, int> rootPosition(Display* display, Window window) {
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY,
                          &child);
    return {rootX, rootY};
}

// The client area in root coordinates, whatever frame the window manager put around it.
void logGeometry(Display* display, Window window, std::size_t index) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    const auto [x, y] = rootPosition(display, window);
    std::printf("configure x=%d y=%d width=%d height=%d index=%zu\n", x, y, attributes.width,
                attributes.height, index);
}

// The six buttons of --buttons in a window of the given size.
struct BarButton {
    const char* name;
    int x;
    int y;
};
constexpr int kButtonWidth = 40;
constexpr int kButtonHeight = 20;
constexpr int kBarHeight = 30;

std::vector<BarButton> barButtons(int width, int height) {
    const int left = 10;
    const int centre = (width - kButtonWidth) / 2;
    const int right = width - 10 - kButtonWidth;
    const int top = 5;
    const int bottom = height - 5 - kButtonHeight;
    return {{"top-left", left, top},           {"top-centre", centre, top},
            {"top-right", right, top},         {"bottom-left", left, bottom},
            {"bottom-centre", centre, bottom}, {"bottom-right", right, bottom}};
}

const char* buttonAt(int width, int height, int x, int y) {
    for (const auto& button : barButtons(width, height)) {
        if (x >= button.x && x < button.x + kButtonWidth && y >= button.y &&
            y < button.y + kButtonHeight) {
            return button.name;
        }
    }
    return "none";
}

void paint(Display* display, Window window, GC gc, bool buttons) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
    XFillRectangle(display, window, gc, 0, 0, attributes.width, attributes.height);
    XSetForeground(display, gc, 0x909090);
    for (int x = 0; x < attributes.width; x += 50) {
        XDrawLine(display, window, gc, x, 0, x, attributes.height);
    }
    for (int y = 0; y < attributes.height; y += 50) {
        XDrawLine(display, window, gc, 0, y, attributes.width, y);
    }
    if (!buttons) return;
    XSetForeground(display, gc, 0xd0d0d0);
    XFillRectangle(display, window, gc, 0, 0, attributes.width, kBarHeight);
    XFillRectangle(display, window, gc, 0, attributes.height - kBarHeight, attributes.width,
                   kBarHeight);
    XSetForeground(display, gc, 0x3060a0);
    for (const auto& button : barButtons(attributes.width, attributes.height)) {
        XFillRectangle(display, window, gc, button.x, button.y, kButtonWidth, kButtonHeight);
    }
}

// Name, class, pid and hints, the way an ordinary application announces its window.
Window createWindow(Display* display, const WindowOptions& options, Atom deleteWindow) {
    const int screen = DefaultScreen(display);
    const auto [x, y] = options.position.value_or(std::pair{0, 0});
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), x, y, options.width, options.height, 0,
        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, options.title.c_str());
    std::string instance = options.instance;
    std::string wmClass = options.wmClass;
    XClassHint classHint{instance.data(), wmClass.data()};
    XSetClassHint(display, window, &classHint);
    XSizeHints sizeHints{};
    sizeHints.flags = USSize;
    sizeHints.width = static_cast<int>(options.width);
    sizeHints.height = static_cast<int>(options.height);
    if (options.position) {
        sizeHints.flags |= USPosition;
        sizeHints.x = x;
        sizeHints.y = y;
    }
    XSetWMNormalHints(display, window, &sizeHints);
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = options.acceptsFocus ? True : False;
    wmHints.initial_state = NormalState;
    XSetWMHints(display, window, &wmHints);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    if (options.dock) {
        const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                        XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock),
                        1);
    }
    Atom protocols[] = {deleteWindow};
    XSetWMProtocols(display, window, protocols, 1);

    long mask = FocusChangeMask | StructureNotifyMask | ExposureMask;
    if (options.reportsInput) {
        mask |= KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
    }
    XSelectInput(display, window, mask);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--grab-arrows] [--geometry WxH[+X+Y]] [--class CLASS] "
                     "[--name NAME] [--title TITLE] [--no-focus] [--no-input] [--buttons] [--dock] "
                     "[--and ...]\n",
                     argv[0]);
        return 2;
    }
    // The windows go with whoever started them, however that one ends.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 0;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
        return 2;
    }
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    std::vector<ProbeWindow> windows;
    for (const auto& wanted : options.windows) {
        windows.push_back({wanted, createWindow(display, wanted, deleteWindow)});
    }
    if (options.grabArrows) {
        const Window root = DefaultRootWindow(display);
        for (const KeySym sym : {XK_Left, XK_Right}) {
            XGrabKey(display, XKeysymToKeycode(display, sym), 0, root, False, GrabModeAsync,
                     GrabModeAsync);
        }
        XSync(display, False);
        std::printf("grabbed\n");
    }
    const GC gc = XCreateGC(display, windows.front().id, 0, nullptr);
    for (const auto& window : windows)
        XMapWindow(display, window.id);
    XFlush(display);

    const long pid = static_cast<long>(getpid());
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const long long seenAt = monotonicNanoseconds();
        std::size_t index = 0;
        while (index < windows.size() && windows[index].id != event.xany.window)
            ++index;
        if (index == windows.size()) continue;
        ProbeWindow& window = windows[index];
        switch (event.type) {
            case MapNotify:
                if (!window.announced) {
                    const auto [x, y] = rootPosition(display, window.id);
                    std::printf("ready window=0x%lx pid=%ld index=%zu x=%d y=%d\n", window.id, pid,
                                index, x, y);
                    window.announced = true;
                }
                logGeometry(display, window.id, index);
                break;
            case ConfigureNotify:
                logGeometry(display, window.id, index);
                // A window that shrinks gets no Expose, and its bars must move all the same.
                if (window.options.buttons) paint(display, window.id, gc, true);
                break;
            case Expose:
                if (event.xexpose.count == 0) {
                    paint(display, window.id, gc, window.options.buttons);
                }
                break;
            case KeyPress:
            case KeyRelease:
                std::printf("%s keysym=%s state=0x%x keycode=%u index=%zu t=%lld\n",
                            event.type == KeyPress ? "key-press" : "key-release",
                            keysymName(event.xkey), event.xkey.state, event.xkey.keycode, index,
                            seenAt);
                break;
            case ButtonPress:
            case ButtonRelease: {
                std::string on;
                XWindowAttributes attributes;
                if (window.options.buttons &&
                    XGetWindowAttributes(display, window.id, &attributes)) {
                    on = std::string(" on=") + buttonAt(attributes.width, attributes.height,
                                                        event.xbutton.x, event.xbutton.y);
                }
                std::printf("%s button=%u x=%d y=%d root-x=%d root-y=%d index=%zu t=%lld%s\n",
                            event.type == ButtonPress ? "button-press" : "button-release",
                            event.xbutton.button, event.xbutton.x, event.xbutton.y,
                            event.xbutton.x_root, event.xbutton.y_root, index, seenAt, on.c_str());
                break;
            }
            case FocusIn:
            case FocusOut:
                std::printf("%s mode=%d detail=%d index=%zu t=%lld\n",
                            event.type == FocusIn ? "focus-in" : "focus-out", event.xfocus.mode,
                            event.xfocus.detail, index, seenAt);
                break;
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                    XCloseDisplay(display);
                    return 0;
                }
                break;
            default:
                break;
        }
        std::fflush(stdout);
    }
}
