// What the window list costs on a real X server, with 2, 20 and 100 client windows open: the
// query the tap callback makes on every arrow key, the frontmost application, and the whole
// arrow path (frontmost application, window list, running application of the first match).
//
// Needs an X display. `tests/x11_support/x11_desktop.py -- PATH/TO/lumart_x11_bench` runs it on
// a private Xvfb with openbox, to measure the EWMH path; with --no-window-manager it measures the
// root's stacking order. The windows are made by this
// process on a connection of its own, like any other client's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/x11/window_list.h"
#include "platform/x11/workspace.h"
#include "platform/x11/x11_display.h"

namespace {

using lumart::x11::X11Display;
using lumart::x11::X11WindowServices;
using lumart::x11::X11Workspace;

// N mapped windows of a client with a class and a pid, gone when this is destroyed.
class OpenWindows {
public:
    explicit OpenWindows(int count) : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        const Window root = DefaultRootWindow(display_);
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        const long pid = ::getpid();
        for (int i = 0; i < count; ++i) {
            const Window window = XCreateSimpleWindow(display_, root, 20 + (i % 40) * 10,
                                                      40 + (i % 30) * 10, 400, 300, 0, 0, 0xffffff);
            XClassHint hint{const_cast<char*>("bench"), const_cast<char*>("LumartBench")};
            XSetClassHint(display_, window, &hint);
            XChangeProperty(display_, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            XMapWindow(display_, window);
            windows_.push_back(window);
        }
        XSync(display_, False);
        // Give the window manager the time to manage (reparent and list) every window.
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + 10 * count));
    }
    ~OpenWindows() {
        if (!display_) return;
        for (Window window : windows_)
            XDestroyWindow(display_, window);
        XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

private:
    Display* display_;
    std::vector<Window> windows_;
};

struct Agent {
    std::unique_ptr<X11Display> display;
    std::unique_ptr<X11WindowServices> windows;
    std::unique_ptr<X11Workspace> workspace;
};

Agent* agent() {
    static Agent* instance = [] {
        auto* a = new Agent;
        std::string reason;
        a->display = X11Display::open(nullptr, reason);
        if (!a->display) return a;
        a->windows = std::make_unique<X11WindowServices>(*a->display);
        a->workspace = std::make_unique<X11Workspace>(*a->windows);
        return a;
    }();
    return instance;
}

void BM_windowsFrontToBack(benchmark::State& state) {
    Agent* a = agent();
    OpenWindows open(static_cast<int>(state.range(0)));
    if (!a->display || !open.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    std::size_t listed = 0;
    for (auto _ : state) {
        auto list = a->windows->windowsFrontToBack();
        listed = list ? list->size() : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_windowsFrontToBack)->Arg(2)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_frontmostApplication(benchmark::State& state) {
    Agent* a = agent();
    OpenWindows open(static_cast<int>(state.range(0)));
    if (!a->display || !open.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(a->workspace->frontmostApplication());
}
BENCHMARK(BM_frontmostApplication)->Arg(2)->Arg(100)->Unit(benchmark::kMicrosecond);

// What one arrow key costs before the decision: as the core's key path asks.
void BM_arrowKeyPath(benchmark::State& state) {
    Agent* a = agent();
    OpenWindows open(static_cast<int>(state.range(0)));
    if (!a->display || !open.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        auto front = a->workspace->frontmostApplication();
        auto list = a->windows->windowsFrontToBack();
        if (list) {
            for (const auto& window : *list) {
                if (window.ownerPID && window.layer == 0 && window.bounds) {
                    benchmark::DoNotOptimize(a->workspace->runningApplication(*window.ownerPID));
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(front);
    }
}
BENCHMARK(BM_arrowKeyPath)->Arg(2)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
