#include "platform/x11/window_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "platform/x11/x11_display.h"

namespace lumart::x11 {

namespace {

// Layers in the Quartz numbering, so that the core's "layer 0 only" rule reads the same.
constexpr std::int64_t kNormalLayer = 0;
constexpr std::int64_t kFloatingLayer = 3;
constexpr std::int64_t kUtilityLayer = 19;
constexpr std::int64_t kDockLayer = 20;
constexpr std::int64_t kStatusLayer = 25;
constexpr std::int64_t kPopUpMenuLayer = 101;
constexpr std::int64_t kHelpLayer = 200;
constexpr std::int64_t kDraggingLayer = 500;
constexpr std::int64_t kDesktopLayer = std::int64_t{INT_MIN} + 20;

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

bool hasType(const ClientWindow& client, xcb_atom_t type) {
    return type != XCB_ATOM_NONE &&
           std::find(client.types.begin(), client.types.end(), type) != client.types.end();
}

// The layer the core sees for a window: its EWMH type first, then how it is stacked.
std::int64_t layerOf(const ClientWindow& client, const Atoms& a) {
    // The first type the client names that we know decides, as EWMH asks.
    for (xcb_atom_t type : client.types) {
        if (type == a.netWmWindowTypeDesktop) return kDesktopLayer;
        if (type == a.netWmWindowTypeDock) return kDockLayer;
        if (type == a.netWmWindowTypeToolbar || type == a.netWmWindowTypeUtility ||
            type == a.netWmWindowTypeMenu) {
            return kUtilityLayer;
        }
        if (type == a.netWmWindowTypeSplash) return kFloatingLayer;
        if (type == a.netWmWindowTypeDropdownMenu || type == a.netWmWindowTypePopupMenu ||
            type == a.netWmWindowTypeCombo) {
            return kPopUpMenuLayer;
        }
        if (type == a.netWmWindowTypeTooltip) return kHelpLayer;
        if (type == a.netWmWindowTypeNotification) return kStatusLayer;
        if (type == a.netWmWindowTypeDnd) return kDraggingLayer;
        if (type == a.netWmWindowTypeNormal || type == a.netWmWindowTypeDialog) break;
    }
    // Menus, tooltips and the like that bypass the window manager.
    if (client.overrideRedirect) return kPopUpMenuLayer;
    if (client.above) return kFloatingLayer;
    return kNormalLayer;
}

}  // namespace

X11WindowServices::X11WindowServices(X11Display& display)
    : display_(display),
      reader_(display),
      watchFirst_([this](const std::vector<xcb_window_t>& windows) { watch(windows); }),
      ownPID_(getpid()),
      inputShapes_(display.xlib()) {
    xcb_connection_t* c = display_.xcb();
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, display_.root(), XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);
    display_.addEventHandler([this](XEvent& event) {
        observe(event);
        return false;
    });
}

// Every window is watched before it is read, so that a change after the reading sends an event.
void X11WindowServices::watch(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = display_.xcb();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t window : windows) {
        if (watched_.insert(window).second) {
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        }
    }
}

void X11WindowServices::hearRootPropertiesForwarded(std::function<void()> later) {
    checkLater_ = std::move(later);
    xcb_connection_t* c = display_.xcb();
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, display_.root(), XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);
    // Anything written before the change is forwarded too, or read with the mirror.
    mirrorValid_ = false;
}

void X11WindowServices::rootPropertyChanged(xcb_atom_t property) { rootChanged(property); }

void X11WindowServices::rootChanged(xcb_atom_t a) {
    const Atoms& t = display_.atoms();
    if (a == t.netActiveWindow && activeWritten_) activeWritten_();
    if (mirrorValid_ && mirrorRoot_.windowManager && a == t.netActiveWindow) {
        auto values = reader_.readRootWindows(a);
        mirrorRoot_.active =
            values && !values->empty() ? values->front() : xcb_window_t{XCB_WINDOW_NONE};
        return;
    }
    if (mirrorValid_ && mirrorRoot_.windowManager && a == t.netClientListStacking) {
        // A window manager rewrites it on every click, mostly with the same value: compare the
        // one property again and keep the mirror when it still holds. Heard from Qt's
        // connection, that waits until the click has gone by.
        stackingToCheck_ = true;
        if (!checkLater_) {
            compareStacking();
        } else if (!checkPending_) {
            checkPending_ = true;
            checkLater_();
        }
        return;
    }
    if (reader_.reads(a)) mirrorValid_ = false;
}

void X11WindowServices::checkStacking() {
    checkPending_ = false;
    compareStacking();
}

void X11WindowServices::compareStacking() {
    if (!stackingToCheck_) return;
    stackingToCheck_ = false;
    if (!mirrorValid_ || !mirrorRoot_.windowManager) return;
    auto values = reader_.readRootWindows(display_.atoms().netClientListStacking);
    if (!values || *values != mirrorRoot_.stacking) mirrorValid_ = false;
}

void X11WindowServices::observe(const XEvent& event) {
    const Atoms& t = display_.atoms();
    switch (event.type) {
        case PropertyNotify: {
            const auto a = static_cast<xcb_atom_t>(event.xproperty.atom);
            if (a == t.netWmName || a == XCB_ATOM_WM_NAME) {
                const auto window = static_cast<xcb_window_t>(event.xproperty.window);
                // Only titles asked for are kept: those of a browser's window that was active.
                if (titles_.erase(window) != 0 && titleChanged_) titleChanged_();
                break;
            }
            if (event.xproperty.window == display_.root()) {
                rootChanged(a);
            } else if (reader_.reads(a)) {
                mirrorValid_ = false;
            }
            break;
        }
        case DestroyNotify:
            watched_.erase(static_cast<xcb_window_t>(event.xdestroywindow.window));
            titles_.erase(static_cast<xcb_window_t>(event.xdestroywindow.window));
            mirrorValid_ = false;
            break;
        case ConfigureNotify:
        case MapNotify:
        case UnmapNotify:
        case ReparentNotify:
        case CreateNotify:
        case GravityNotify:
        case CirculateNotify:
            mirrorValid_ = false;
            break;
        default:
            break;
    }
}

// The mirror answers as of the last event handled. While an event is being dispatched (the
// decision of a key press) every event the server sent before it has been handled, in order, so
// the mirror is as current as the press and nothing on the socket matters to it. Elsewhere an
// event still waiting (in Xlib's queue or unread on the socket) may be the one that changes a
// window, so then the list is read afresh.
//
// A stacking list rewritten and not yet compared is not waited for: the comparison comes soon
// after, off the path of the click that made the window manager rewrite it, and of the arrow
// that may follow that click within a few milliseconds. A restack that changes the order also
// moves a root's child, which drops the mirror at once.
bool X11WindowServices::ensureMirror() {
    if (mirrorValid_ &&
        (display_.dispatching() || XEventsQueued(display_.xlib(), QueuedAfterReading) == 0)) {
        return true;
    }
    RootState root;
    auto clients = reader_.readClients(root, watchFirst_);
    if (!clients) return false;
    stackingToCheck_ = false;
    mirrorRoot_ = std::move(root);
    mirrorClients_ = std::move(*clients);
    mirrorValid_ = true;
    return true;
}

std::optional<std::vector<WindowInfo>> X11WindowServices::windowsFrontToBack() {
    return windows(kOnScreen);
}

std::optional<std::vector<WindowInfo>> X11WindowServices::windows(ListOptions options) {
    if (!ensureMirror()) return std::nullopt;
    const RootState& root = mirrorRoot_;
    const Atoms& atoms = display_.atoms();

    const bool onScreenOnly = options.onScreenOnly;
    const bool excludeDesktop = options.excludeDesktopElements;
    std::vector<WindowInfo> result;
    result.reserve(mirrorClients_.size());
    // The mirror is bottom to top; the list goes front to back.
    for (auto it = mirrorClients_.rbegin(); it != mirrorClients_.rend(); ++it) {
        const ClientWindow& client = *it;
        if (excludeDesktop && hasType(client, atoms.netWmWindowTypeDesktop)) continue;
        if (onScreenOnly) {
            if (!client.viewable || client.hidden) continue;
            // Another desktop's windows are not on screen (a manager normally unmaps them too).
            if (root.windowManager && client.desktop && *client.desktop != kAllDesktops &&
                root.currentDesktop && *client.desktop != *root.currentDesktop) {
                continue;
            }
        }
        WindowInfo info;
        info.ownerPID = client.pid;
        info.layer = layerOf(client, atoms);
        info.bounds = client.frame;
        info.ownerName = client.wmClass;
        // Only the agent's own windows are asked (its message panel lets clicks through); the
        // question costs a round trip, and under a window manager none of them is listed.
        if (client.pid && *client.pid == ownPID_) {
            info.letsClicksThrough = inputShapes_.letsClicksThrough(client.window);
        }
        result.push_back(std::move(info));
    }
    return result;
}

std::optional<std::string> X11WindowServices::activeTitle(ProcessID pid) {
    const auto active = activeWindow();
    if (!active || !active->pid || *active->pid != pid) return std::nullopt;
    // As for the mirror: an event still waiting may be the one that says the title changed.
    const bool current =
        display_.dispatching() || XEventsQueued(display_.xlib(), QueuedAfterReading) == 0;
    if (const auto kept = titles_.find(active->window); current && kept != titles_.end()) {
        return kept->second;
    }
    xcb_connection_t* c = display_.xcb();
    const Atoms& atoms = display_.atoms();
    std::optional<std::string> title;
    // The UTF-8 title EWMH names first; a client without one has the old Latin-1 WM_NAME only.
    for (const auto& [property, type] :
         {std::pair{atoms.netWmName, atoms.utf8String},
          std::pair{xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_ATOM_STRING}}}) {
        const auto cookie = xcb_get_property(c, 0, active->window, property, type, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
        if (!reply) continue;
        if (reply->type == type && reply->format == 8) {
            title.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        if (title) break;
    }
    // Its PropertyNotify comes after this reading, as the window is watched from its listing.
    if (title) titles_.insert_or_assign(active->window, *title);
    return title;
}

std::optional<std::vector<Rect>> X11WindowServices::monitorAreas() {
    if (monitors_.empty()) return std::nullopt;
    return monitors_;
}

std::optional<ClientWindow> X11WindowServices::activeWindow() {
    if (ensureMirror() && mirrorRoot_.windowManager) {
        for (const auto& client : mirrorClients_) {
            if (client.window == mirrorRoot_.active) return client;
        }
        return std::nullopt;
    }
    return reader_.readActiveWindow(watchFirst_);
}

std::optional<std::string> X11WindowServices::classOfProcess(ProcessID pid) {
    if (!ensureMirror()) return std::nullopt;
    for (auto it = mirrorClients_.rbegin(); it != mirrorClients_.rend(); ++it) {
        if (it->pid && *it->pid == pid && it->wmClass) return it->wmClass;
    }
    return std::nullopt;
}

}  // namespace lumart::x11
