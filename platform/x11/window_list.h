// The window list and the applications behind windows, read through EWMH over XCB.
//
// A stale answer would put a click in the wrong place, and the list is asked for inside the tap
// callback while the keyboard is frozen. So the list is kept as a mirror that X events keep
// current: any change to a window or to the root's lists drops it, and it is also read afresh
// whenever an event is still waiting on the connection. Reading it costs a few round trips
// whatever the number of windows, because the requests for all windows are sent together and
// their replies collected afterwards (XCB pipelining): one round trip for the root's properties,
// one for every window's attributes, geometry, position and properties together. Main thread
// only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include "platform/platform.h"
#include "platform/x11/input_shape.h"

namespace lumart::x11 {

class X11Display;

// What the server says about one top-level window, before any filtering.
struct ClientWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    bool viewable = false;
    bool overrideRedirect = false;
    bool hidden = false;  // _NET_WM_STATE_HIDDEN: minimised
    bool above = false;   // _NET_WM_STATE_ABOVE
    std::optional<std::uint32_t> desktop;
    std::vector<xcb_atom_t> types;
    std::optional<ProcessID> pid;        // local processes only
    std::optional<std::string> wmClass;  // the class half of WM_CLASS
    std::optional<Rect> frame;           // client area in root coordinates
};

class X11WindowServices final : public WindowServices {
public:
    explicit X11WindowServices(X11Display& display);

    std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOptions options,
                                                          WindowID relativeToWindow) override;

    // The top-level window that has the input focus (_NET_ACTIVE_WINDOW under a window
    // manager), or nothing.
    std::optional<ClientWindow> activeWindow();
    // The WM_CLASS class of the front-most window of a process.
    std::optional<std::string> classOfProcess(ProcessID pid);

private:
    struct RootState {
        bool windowManager = false;
        std::vector<xcb_window_t> stacking;  // bottom to top
        std::optional<std::uint32_t> currentDesktop;
        xcb_window_t active = XCB_WINDOW_NONE;  // _NET_ACTIVE_WINDOW
    };
    // The clients bottom to top and the root's state, or nothing when the server gave no list.
    std::optional<std::vector<ClientWindow>> fetchClients(RootState& root);
    std::vector<ClientWindow> fetchWindows(const std::vector<xcb_window_t>& windows);
    std::optional<std::vector<xcb_window_t>> topLevelsWithoutManager();
    std::int64_t layerOf(const ClientWindow& client) const;
    bool hasType(const ClientWindow& client, xcb_atom_t type) const;

    bool observe(const XEvent& event);
    void watch(const std::vector<xcb_window_t>& windows);
    bool ensureMirror();
    bool mirrorValid_ = false;
    RootState mirrorRoot_;
    std::vector<ClientWindow> mirrorClients_;  // bottom to top
    std::unordered_set<xcb_window_t> watched_;
    X11Display& display_;
    std::string hostName_;
    ProcessID ownPID_ = 0;
    InputShapes inputShapes_;
    bool resourceExtension_ = false;
};

}  // namespace lumart::x11
