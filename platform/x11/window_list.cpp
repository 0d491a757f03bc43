#include "platform/x11/window_list.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <xcb/res.h>

#include <X11/Xlib.h>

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
constexpr std::uint32_t kLongListLength = 1u << 16;  // in 32-bit units

// Frees an XCB reply on every path out.
template <class T>
struct Reply {
    T* value = nullptr;
    explicit Reply(T* v) : value(v) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { std::free(value); }
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type,
                                          std::uint32_t length) {
    return xcb_get_property(c, 0, window, property, type, 0, length);
}

// The 32-bit values of a property of format 32, or nothing when it is absent or of another kind.
std::optional<std::vector<std::uint32_t>> cardinals(xcb_connection_t* c,
                                                    xcb_get_property_cookie_t cookie) {
    Reply reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.value));
    const int count = xcb_get_property_value_length(reply.value) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

std::optional<std::uint32_t> firstCardinal(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto values = cardinals(c, cookie);
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

std::optional<std::string> text(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Reply reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.value));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.value)));
}

// WM_CLASS holds "instance\0class\0"; the class is what desktop files match.
std::optional<std::string> classPart(const std::optional<std::string>& wmClass) {
    if (!wmClass) return std::nullopt;
    const auto end = wmClass->find('\0');
    if (end == std::string::npos || end + 1 >= wmClass->size()) return std::nullopt;
    std::string result = wmClass->substr(end + 1);
    if (const auto nul = result.find('\0'); nul != std::string::npos) result.resize(nul);
    if (result.empty()) return std::nullopt;
    return result;
}

bool sameHost(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        for (char& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    };
    lower(a);
    lower(b);
    if (a == b) return true;
    // "host" and "host.example.org" name the same machine.
    auto shortName = [](const std::string& s) { return s.substr(0, s.find('.')); };
    return shortName(a) == shortName(b);
}

}  // namespace

X11WindowServices::X11WindowServices(X11Display& display)
    : display_(display), ownPID_(getpid()), inputShapes_(display.xlib()) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) hostName_ = name;

    xcb_connection_t* c = display_.xcb();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (extension && extension->present) {
        // Client ids (and so pids) need version 1.2.
        Reply version(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
        resourceExtension_ = version && (version->server_major > 1 || (version->server_major == 1 &&
                                                                       version->server_minor >= 2));
    }
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, display_.root(), XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);
    display_.addEventHandler([this](XEvent& event) {
        observe(event);
        return false;
    });
}

void X11WindowServices::watch(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = display_.xcb();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t window : windows) {
        if (watched_.insert(window).second) {
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        }
    }
}

bool X11WindowServices::observe(const XEvent& event) {
    const Atoms& t = display_.atoms();
    switch (event.type) {
        case PropertyNotify: {
            const Atom a = event.xproperty.atom;
            if (mirrorValid_ && mirrorRoot_.windowManager &&
                event.xproperty.window == display_.root() &&
                (a == t.netClientListStacking || a == t.netActiveWindow)) {
                // A window manager rewrites these on every click, mostly with the same value:
                // read the one property again and keep the mirror when it still holds.
                xcb_connection_t* c = display_.xcb();
                auto values =
                    cardinals(c, requestProperty(c, display_.root(), static_cast<xcb_atom_t>(a),
                                                 XCB_ATOM_WINDOW, kLongListLength));
                if (a == t.netActiveWindow) {
                    mirrorRoot_.active = values && !values->empty() ? values->front()
                                                                    : xcb_window_t{XCB_WINDOW_NONE};
                    break;
                }
                if (values && *values == mirrorRoot_.stacking) break;
                mirrorValid_ = false;
                break;
            }
            if (a == t.netClientListStacking || a == t.netClientList || a == t.netActiveWindow ||
                a == t.netCurrentDesktop || a == t.netSupportingWmCheck || a == t.netWmPid ||
                a == XCB_ATOM_WM_CLASS || a == XCB_ATOM_WM_CLIENT_MACHINE || a == t.netWmState ||
                a == t.netWmWindowType || a == t.netWmDesktop) {
                mirrorValid_ = false;
            }
            break;
        }
        case DestroyNotify:
            watched_.erase(static_cast<xcb_window_t>(event.xdestroywindow.window));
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
    return false;
}

// The mirror answers only when every event that has reached this connection has been applied to
// it: an event still waiting (in Xlib's queue or unread on the socket) may be the one that
// changes a window, so then the list is read afresh. Inside the tap callback every event the
// server sent before the key press has been handled, in order, before the press itself.
bool X11WindowServices::ensureMirror() {
    if (mirrorValid_ && XEventsQueued(display_.xlib(), QueuedAfterReading) == 0) return true;
    RootState root;
    auto clients = fetchClients(root);
    if (!clients) return false;
    mirrorRoot_ = std::move(root);
    mirrorClients_ = std::move(*clients);
    mirrorValid_ = true;
    return true;
}

std::vector<ClientWindow> X11WindowServices::fetchWindows(
    const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = display_.xcb();
    const Atoms& atoms = display_.atoms();
    const xcb_window_t root = display_.root();

    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        std::optional<xcb_get_property_cookie_t> pid;
        xcb_get_property_cookie_t wmClass;
        std::optional<xcb_get_property_cookie_t> machine;
        xcb_get_property_cookie_t state;
        xcb_get_property_cookie_t type;
        xcb_get_property_cookie_t desktop;
        std::optional<xcb_res_query_client_ids_cookie_t> clientIds;
    };
    // Watched before they are read, so that a change after the reading sends an event.
    watch(windows);
    // Every request first, then every reply: the whole batch costs one round trip.
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t window : windows) {
        Cookies k;
        k.attributes = xcb_get_window_attributes(c, window);
        k.geometry = xcb_get_geometry(c, window);
        k.position = xcb_translate_coordinates(c, window, root, 0, 0);
        k.wmClass = requestProperty(c, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 256);
        k.state = requestProperty(c, window, atoms.netWmState, XCB_ATOM_ATOM, 64);
        k.type = requestProperty(c, window, atoms.netWmWindowType, XCB_ATOM_ATOM, 64);
        k.desktop = requestProperty(c, window, atoms.netWmDesktop, XCB_ATOM_CARDINAL, 1);
        if (resourceExtension_) {
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            k.clientIds = xcb_res_query_client_ids(c, 1, &spec);
        } else {
            // Without the server's word, the pid the client wrote, if it runs on this machine.
            k.pid = requestProperty(c, window, atoms.netWmPid, XCB_ATOM_CARDINAL, 1);
            k.machine = requestProperty(c, window, XCB_ATOM_WM_CLIENT_MACHINE,
                                        XCB_GET_PROPERTY_TYPE_ANY, 64);
        }
        cookies.push_back(k);
    }

    // Waiting on the batch's last request first reads every reply in a few large chunks;
    // waiting on each in turn would wake us once for every reply the server writes.
    if (!windows.empty()) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    std::vector<ClientWindow> result;
    result.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Cookies& k = cookies[i];
        ClientWindow client;
        client.window = windows[i];
        // Collect every reply even for a window that has gone, so none is left queued.
        Reply attributes(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        Reply geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        Reply position(xcb_translate_coordinates_reply(c, k.position, nullptr));
        // 0 for none: no process has that number.
        const std::uint32_t netPid = k.pid ? firstCardinal(c, *k.pid).value_or(0) : 0;
        const auto wmClass = text(c, k.wmClass);
        const auto machine = k.machine ? text(c, *k.machine) : std::nullopt;
        const auto state = cardinals(c, k.state);
        const auto type = cardinals(c, k.type);
        client.desktop = firstCardinal(c, k.desktop);
        std::optional<ProcessID> serverPid;
        if (k.clientIds) {
            Reply ids(xcb_res_query_client_ids_reply(c, *k.clientIds, nullptr));
            if (ids) {
                for (auto it = xcb_res_query_client_ids_ids_iterator(ids.value); it.rem;
                     xcb_res_client_id_value_next(&it)) {
                    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                        xcb_res_client_id_value_value_length(it.data) >= 1) {
                        serverPid = static_cast<ProcessID>(*xcb_res_client_id_value_value(it.data));
                    }
                }
            }
        }
        if (!attributes || !geometry || !position) continue;  // destroyed meanwhile

        client.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        client.overrideRedirect = attributes->override_redirect != 0;
        client.frame =
            Rect{static_cast<double>(position->dst_x), static_cast<double>(position->dst_y),
                 static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
        if (state) {
            client.hidden = std::find(state->begin(), state->end(),
                                      display_.atoms().netWmStateHidden) != state->end();
            client.above = std::find(state->begin(), state->end(),
                                     display_.atoms().netWmStateAbove) != state->end();
        }
        if (type) client.types.assign(type->begin(), type->end());
        client.wmClass = classPart(wmClass);

        // The server knows a local client's process for certain, and says nothing of a remote
        // one. Without it, a pid the client wrote itself counts only when the client runs on
        // this machine.
        if (serverPid && *serverPid > 0) {
            client.pid = serverPid;
        } else if (netPid > 0 && netPid <= static_cast<std::uint32_t>(INT32_MAX)) {
            std::string host = machine ? machine->substr(0, machine->find('\0')) : std::string();
            if (!machine || host.empty() || sameHost(host, hostName_)) {
                client.pid = static_cast<ProcessID>(netPid);
            }
        }
        result.push_back(std::move(client));
    }
    return result;
}

std::optional<std::vector<xcb_window_t>> X11WindowServices::topLevelsWithoutManager() {
    xcb_connection_t* c = display_.xcb();
    Reply tree(xcb_query_tree_reply(c, xcb_query_tree(c, display_.root()), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.value);
    // Bottom to top, as the server stacks them.
    return std::vector<xcb_window_t>(children,
                                     children + xcb_query_tree_children_length(tree.value));
}

std::optional<std::vector<ClientWindow>> X11WindowServices::fetchClients(RootState& root) {
    xcb_connection_t* c = display_.xcb();
    const Atoms& atoms = display_.atoms();
    const xcb_window_t rootWindow = display_.root();

    // Round trip 1: the root's properties.
    auto checkCookie =
        requestProperty(c, rootWindow, atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
    auto stackingCookie = requestProperty(c, rootWindow, atoms.netClientListStacking,
                                          XCB_ATOM_WINDOW, kLongListLength);
    auto desktopCookie =
        requestProperty(c, rootWindow, atoms.netCurrentDesktop, XCB_ATOM_CARDINAL, 1);
    auto activeCookie = requestProperty(c, rootWindow, atoms.netActiveWindow, XCB_ATOM_WINDOW, 1);
    const auto check = firstCardinal(c, checkCookie);
    auto stacking = cardinals(c, stackingCookie);
    root.currentDesktop = firstCardinal(c, desktopCookie);
    root.active = firstCardinal(c, activeCookie).value_or(XCB_WINDOW_NONE);

    // Round trip 2: is the window manager alive (its check window names itself), and every
    // listed client, in one batch. A manager that exited leaves its root properties behind.
    std::optional<xcb_get_property_cookie_t> liveCookie;
    if (check && *check != XCB_WINDOW_NONE) {
        liveCookie = requestProperty(c, *check, atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
    }
    std::vector<xcb_window_t> listed;
    if (stacking) listed.assign(stacking->begin(), stacking->end());
    std::vector<ClientWindow> clients;
    bool live = false;
    if (liveCookie) {
        // The check's request goes out first and its reply is read after the batch's, so both
        // share the one round trip.
        clients = fetchWindows(listed);
        const auto named = firstCardinal(c, *liveCookie);
        live = named && *named == *check;
    }
    root.windowManager = live && stacking.has_value();
    if (root.windowManager) {
        root.stacking = std::move(listed);
        return clients;
    }

    // No live window manager: the root's children, as the server stacks them.
    auto topLevels = topLevelsWithoutManager();
    if (!topLevels) return std::nullopt;
    root.stacking = *topLevels;
    return fetchWindows(*topLevels);
}

bool X11WindowServices::hasType(const ClientWindow& client, xcb_atom_t type) const {
    return type != XCB_ATOM_NONE &&
           std::find(client.types.begin(), client.types.end(), type) != client.types.end();
}

std::int64_t X11WindowServices::layerOf(const ClientWindow& client) const {
    const Atoms& a = display_.atoms();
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

std::optional<std::vector<WindowInfo>> X11WindowServices::copyWindowInfo(WindowListOptions options,
                                                                         WindowID) {
    if (!ensureMirror()) return std::nullopt;
    const RootState& root = mirrorRoot_;

    const bool onScreenOnly = options & kWindowListOnScreenOnly;
    const bool excludeDesktop = options & kWindowListExcludeDesktopElements;
    std::vector<WindowInfo> result;
    result.reserve(mirrorClients_.size());
    // The mirror is bottom to top; the list goes front to back.
    for (auto it = mirrorClients_.rbegin(); it != mirrorClients_.rend(); ++it) {
        const ClientWindow& client = *it;
        if (excludeDesktop && hasType(client, display_.atoms().netWmWindowTypeDesktop)) continue;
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
        info.layer = layerOf(client);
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

std::optional<ClientWindow> X11WindowServices::activeWindow() {
    if (ensureMirror() && mirrorRoot_.windowManager) {
        for (const auto& client : mirrorClients_) {
            if (client.window == mirrorRoot_.active) return client;
        }
        return std::nullopt;
    }
    xcb_connection_t* c = display_.xcb();
    const Atoms& atoms = display_.atoms();
    const xcb_window_t rootWindow = display_.root();

    auto checkCookie =
        requestProperty(c, rootWindow, atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
    auto activeCookie = requestProperty(c, rootWindow, atoms.netActiveWindow, XCB_ATOM_WINDOW, 1);
    const auto check = firstCardinal(c, checkCookie);
    const auto active = firstCardinal(c, activeCookie);

    xcb_window_t window = XCB_WINDOW_NONE;
    bool live = false;
    if (check && *check != XCB_WINDOW_NONE) {
        auto liveCookie =
            requestProperty(c, *check, atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
        std::vector<xcb_window_t> wanted;
        if (active && *active != XCB_WINDOW_NONE) wanted.push_back(*active);
        auto fetched = fetchWindows(wanted);
        const auto named = firstCardinal(c, liveCookie);
        live = named && *named == *check;
        if (live) {
            if (fetched.empty()) return std::nullopt;
            return fetched.front();
        }
    }

    // No window manager: the focus window, climbed up to its top-level window. With the focus
    // on PointerRoot (the server's default), keys go to the window under the pointer.
    Reply focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus) return std::nullopt;
    window = focus->focus;
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        Reply pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow), nullptr));
        window = pointer ? pointer->child : xcb_window_t{XCB_WINDOW_NONE};
    }
    while (window != XCB_WINDOW_NONE && window != rootWindow) {
        Reply tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return std::nullopt;
        if (tree->parent == rootWindow) break;
        window = tree->parent;
    }
    if (window == XCB_WINDOW_NONE || window == rootWindow) return std::nullopt;
    auto fetched = fetchWindows({window});
    if (fetched.empty()) return std::nullopt;
    return fetched.front();
}

std::optional<std::string> X11WindowServices::classOfProcess(ProcessID pid) {
    if (!ensureMirror()) return std::nullopt;
    for (auto it = mirrorClients_.rbegin(); it != mirrorClients_.rend(); ++it) {
        if (it->pid && *it->pid == pid && it->wmClass) return it->wmClass;
    }
    return std::nullopt;
}

}  // namespace lumart::x11
