// A plain Xlib window for the end-to-end tests: it writes one line to stdout for every key,
// button, focus and geometry event it receives, so a test can tell exactly what reached an
// application that is in front. It paints itself white with a grid of grey lines every 50 pixels,
// so a screenshot shows where it is.
//
// Usage: lumart_e2e_probe [--geometry WxH+X+Y] [--class CLASS] [--title TITLE] [--grab-arrows]
//
// --grab-arrows holds passive grabs of the unmodified Left and Right keys on the root window,
// as a hotkey program would, so nobody else can grab them ("grabbed" once they are held).
//
// Lines (one event each, flushed at once):
//   ready window=0x... pid=N
//   key-press keysym=Right state=0x1       (key-release likewise)
//   button-press button=1 x=12 y=34 root-x=112 root-y=134   (button-release likewise)
//   focus-in mode=0 detail=3                (focus-out likewise)
//   configure x=10 y=20 width=300 height=200   (the client area in root coordinates)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Options {
    unsigned width = 400;
    unsigned height = 300;
    int x = 200;
    int y = 150;
    std::string wmClass = "LumartProbe";
    std::string title = "Lumart probe";
    bool grabArrows = false;
};

bool parseGeometry(const char* text, Options& options) {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    const int mask = XParseGeometry(text, &x, &y, &width, &height);
    if ((mask & (WidthValue | HeightValue)) != (WidthValue | HeightValue)) return false;
    options.width = width;
    options.height = height;
    if (mask & XValue) options.x = x;
    if (mask & YValue) options.y = y;
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--grab-arrows") {
            options.grabArrows = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (arg == "--geometry") {
            if (!parseGeometry(value, options)) return false;
        } else if (arg == "--class") {
            options.wmClass = value;
        } else if (arg == "--title") {
            options.title = value;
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

// The client area in root coordinates, whatever frame the window manager put around it.
void logGeometry(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    std::printf("configure x=%d y=%d width=%d height=%d\n", rootX, rootY, attributes.width,
                attributes.height);
}

void paint(Display* display, Window window, GC gc) {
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
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--geometry WxH+X+Y] [--class CLASS] [--title TITLE]\n",
                     argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), options.x, options.y, options.width, options.height,
        0, BlackPixel(display, screen), WhitePixel(display, screen));

    // Name, class and pid, the way an ordinary application announces itself.
    XStoreName(display, window, options.title.c_str());
    std::string resName = "lumart-probe";
    XClassHint classHint{resName.data(), options.wmClass.data()};
    XSetClassHint(display, window, &classHint);
    XSizeHints sizeHints{};
    sizeHints.flags = USPosition | USSize;
    sizeHints.x = options.x;
    sizeHints.y = options.y;
    sizeHints.width = static_cast<int>(options.width);
    sizeHints.height = static_cast<int>(options.height);
    XSetWMNormalHints(display, window, &sizeHints);
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(display, window, &wmHints);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);

    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     FocusChangeMask | StructureNotifyMask | ExposureMask);
    if (options.grabArrows) {
        const Window root = RootWindow(display, screen);
        for (const KeySym sym : {XK_Left, XK_Right}) {
            XGrabKey(display, XKeysymToKeycode(display, sym), 0, root, False, GrabModeAsync,
                     GrabModeAsync);
        }
        XSync(display, False);
        std::printf("grabbed\n");
    }
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XMapWindow(display, window);
    XFlush(display);

    bool announced = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapNotify:
                if (!announced) {
                    std::printf("ready window=0x%lx pid=%ld\n", window, pid);
                    announced = true;
                }
                logGeometry(display, window);
                break;
            case ConfigureNotify:
                logGeometry(display, window);
                break;
            case Expose:
                if (event.xexpose.count == 0) paint(display, window, gc);
                break;
            case KeyPress:
            case KeyRelease:
                std::printf("%s keysym=%s state=0x%x\n",
                            event.type == KeyPress ? "key-press" : "key-release",
                            keysymName(event.xkey), event.xkey.state);
                break;
            case ButtonPress:
            case ButtonRelease:
                std::printf("%s button=%u x=%d y=%d root-x=%d root-y=%d\n",
                            event.type == ButtonPress ? "button-press" : "button-release",
                            event.xbutton.button, event.xbutton.x, event.xbutton.y,
                            event.xbutton.x_root, event.xbutton.y_root);
                break;
            case FocusIn:
            case FocusOut:
                std::printf("%s mode=%d detail=%d\n",
                            event.type == FocusIn ? "focus-in" : "focus-out", event.xfocus.mode,
                            event.xfocus.detail);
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
