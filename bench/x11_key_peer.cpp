// What a Linux user would script instead of the agent: a key grab on RIGHT that spawns
// `xdotool mousemove --window <id> <x> <y> click --delay 0 1` for every press (the way a hotkey
// daemon runs a command). The latency benchmark runs it side by side with the agent.
//
// With --xtest instead of an xdotool path it clicks at once through XTest from the grab's own
// connection, knowing the point in advance: the least any agent built on a key grab can cost.
// With --xtest-frozen it does the same from a grab on WINDOW itself that freezes the keyboard,
// and lets go of the keyboard in the click's write: the least an agent can cost that may still
// hand a key on to the window unchanged through the core keyboard. With --xtest-device the grab
// is an XInput 2 grab on the root for every input device, which the server activates on the
// device the key came from, before the core keyboard sees it: no focus change, as the agent's
// grab once an arrow has been turned in the window.
//
// Usage: lumart_x11_key_peer WINDOW X Y [XDOTOOL | --xtest | --xtest-frozen | --xtest-device]
//   WINDOW  the window id (decimal or 0x hex); X, Y: the point in the window's coordinates.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WINDOW X Y [XDOTOOL]\n", argv[0]);
        return 2;
    }
    const std::string window = std::to_string(std::strtoul(argv[1], nullptr, 0));
    const std::string x = argv[2];
    const std::string y = argv[3];
    const std::string xdotool = argc > 4 ? argv[4] : "xdotool";
    const bool frozen = xdotool == "--xtest-frozen";
    const bool device = xdotool == "--xtest-device";
    const bool direct = xdotool == "--xtest" || frozen || device;

    // Children are never waited for: the kernel reaps them.
    signal(SIGCHLD, SIG_IGN);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const KeyCode right = XKeysymToKeycode(display, XK_Right);
    // The same lock variants a hotkey daemon grabs: none, Caps Lock, Num Lock, both.
    const unsigned lockVariants[] = {0u, LockMask, Mod2Mask, LockMask | Mod2Mask};
    int xinput = 0;
    if (device) {
        int firstEvent = 0;
        int firstError = 0;
        int major = 2;
        int minor = 2;
        if (!XQueryExtension(display, "XInputExtension", &xinput, &firstEvent, &firstError) ||
            XIQueryVersion(display, &major, &minor) != Success) {
            std::fprintf(stderr, "%s: no XInput 2\n", argv[0]);
            return 2;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
        XIGrabModifiers modifiers[std::size(lockVariants)] = {};
        for (std::size_t index = 0; index < std::size(lockVariants); ++index) {
            modifiers[index].modifiers = static_cast<int>(lockVariants[index]);
        }
        XIGrabKeycode(display, XIAllDevices, right, root, XIGrabModeSync, XIGrabModeAsync, False,
                      &mask, static_cast<int>(std::size(modifiers)), modifiers);
    } else {
        for (const unsigned modifiers : lockVariants) {
            if (frozen) {
                XGrabKey(display, right, modifiers, std::strtoul(argv[1], nullptr, 0), False,
                         GrabModeAsync, GrabModeSync);
            } else {
                XGrabKey(display, right, modifiers, root, False, GrabModeAsync, GrabModeAsync);
            }
        }
    }
    XSync(display, False);

    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, std::strtoul(argv[1], nullptr, 0), root, std::atoi(argv[2]),
                          std::atoi(argv[3]), &rootX, &rootY, &child);

    std::string arguments[] = {xdotool, "mousemove", "--window", window, x,
                               y,       "click",     "--delay",  "0",    "1"};
    char* argvChild[std::size(arguments) + 1];
    for (std::size_t index = 0; index < std::size(arguments); ++index) {
        argvChild[index] = arguments[index].data();
    }
    argvChild[std::size(arguments)] = nullptr;

    const auto click = [&] {
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    };
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (device) {
            if (event.type != GenericEvent || event.xcookie.extension != xinput ||
                !XGetEventData(display, &event.xcookie)) {
                continue;
            }
            const auto* pressed = static_cast<const XIDeviceEvent*>(event.xcookie.data);
            const bool arrow = pressed->evtype == XI_KeyPress && pressed->detail == right;
            const int from = pressed->deviceid;
            XFreeEventData(display, &event.xcookie);
            if (!arrow) continue;
            XIUngrabDevice(display, from, CurrentTime);  // thaws the device too
            click();
            continue;
        }
        if (event.type != KeyPress || event.xkey.keycode != right) continue;
        if (direct) {
            if (frozen) XUngrabKeyboard(display, CurrentTime);  // thaws the keyboard too
            click();
            continue;
        }
        pid_t pid = 0;
        posix_spawnp(&pid, argvChild[0], nullptr, nullptr, argvChild, environ);
    }
}
