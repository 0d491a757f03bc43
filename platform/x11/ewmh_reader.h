// What the server says about the top-level windows, read through EWMH over XCB. Stateless: every
// call asks the server afresh and keeps nothing; the window list's mirror decides when to ask.
//
// Reading costs a few round trips whatever the number of windows, because the requests for all
// windows are sent together and their replies collected afterwards (XCB pipelining): one round
// trip for the root's properties, one for every window's attributes, geometry, position and
// properties together. Main thread only, on the agent's own connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/platform.h"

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

// The root's side of the list.
struct RootState {
    bool windowManager = false;          // a live EWMH window manager lists the clients
    std::vector<xcb_window_t> stacking;  // bottom to top
    std::optional<std::uint32_t> currentDesktop;
    xcb_window_t active = XCB_WINDOW_NONE;  // _NET_ACTIVE_WINDOW
};

class EwmhReader {
public:
    explicit EwmhReader(X11Display& display);

    // Called with the windows about to be read, before their requests go out, so that whoever
    // watches them hears of any change made after the reading.
    using BeforeReading = std::function<void(const std::vector<xcb_window_t>&)>;

    // The clients bottom to top and the root's state: the window manager's stacking list, or
    // the root's children when no live manager keeps one. Nothing when the server gave no list.
    std::optional<std::vector<ClientWindow>> readClients(RootState& root,
                                                         const BeforeReading& beforeReading);
    // The top-level window that has the input focus (_NET_ACTIVE_WINDOW under a live window
    // manager, else the focus climbed up to the root's child), or nothing.
    std::optional<ClientWindow> readActiveWindow(const BeforeReading& beforeReading);
    // One property of the root, of type WINDOW; nothing when it is absent or of another kind.
    std::optional<std::vector<xcb_window_t>> readRootWindows(xcb_atom_t property);

    // True for every property this reader reads, on the root or on a window: a change to one of
    // them may change what it would say.
    bool reads(xcb_atom_t property) const;

private:
    std::vector<ClientWindow> readWindows(const std::vector<xcb_window_t>& windows,
                                          const BeforeReading& beforeReading);
    std::optional<std::vector<xcb_window_t>> topLevelsWithoutManager();

    X11Display& display_;
    std::string hostName_;
    bool resourceExtension_ = false;
};

}  // namespace lumart::x11
