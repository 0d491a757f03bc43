#include "platform/x11/ewmh_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>

#include <unistd.h>
#include <xcb/res.h>

#include "platform/x11/x11_display.h"

namespace lumart::x11 {

namespace {

constexpr std::uint32_t kLongListLength = 1u << 16;  // in 32-bit units

// One property as it is asked for: its name, the type wanted and how much of it.
struct PropertyRead {
    xcb_atom_t atom = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY;
    std::uint32_t length = 1;  // in 32-bit units
};

// Every property the reader asks for, on the root and on each window, listed once: the requests
// below and reads() both come from these tables.
enum RootProperty : std::size_t { kCheck, kStacking, kCurrentDesktop, kActive, kRootProperties };
enum WindowProperty : std::size_t {
    kWmClass,
    kState,
    kType,
    kDesktop,
    kPid,      // read only without the X-Resource extension
    kMachine,  // likewise
    kWindowProperties
};

std::array<PropertyRead, kRootProperties> rootProperties(const Atoms& atoms) {
    std::array<PropertyRead, kRootProperties> reads;
    reads[kCheck] = {atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1};
    reads[kStacking] = {atoms.netClientListStacking, XCB_ATOM_WINDOW, kLongListLength};
    reads[kCurrentDesktop] = {atoms.netCurrentDesktop, XCB_ATOM_CARDINAL, 1};
    reads[kActive] = {atoms.netActiveWindow, XCB_ATOM_WINDOW, 1};
    return reads;
}

std::array<PropertyRead, kWindowProperties> windowProperties(const Atoms& atoms) {
    std::array<PropertyRead, kWindowProperties> reads;
    reads[kWmClass] = {XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 256};
    reads[kState] = {atoms.netWmState, XCB_ATOM_ATOM, 64};
    reads[kType] = {atoms.netWmWindowType, XCB_ATOM_ATOM, 64};
    reads[kDesktop] = {atoms.netWmDesktop, XCB_ATOM_CARDINAL, 1};
    reads[kPid] = {atoms.netWmPid, XCB_ATOM_CARDINAL, 1};
    reads[kMachine] = {XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 64};
    return reads;
}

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

xcb_get_property_cookie_t request(xcb_connection_t* c, xcb_window_t window,
                                  const PropertyRead& read) {
    return xcb_get_property(c, 0, window, read.atom, read.type, 0, read.length);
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

// Is the window manager alive: a manager that exited leaves its root properties behind, while a
// live one's check window names itself. The check's request goes out first and its reply is
// read after `sharedRoundTrip` has run, so both take the one round trip. Without a check window
// nothing is asked and `sharedRoundTrip` does not run.
template <class Batch>
bool managerAlive(xcb_connection_t* c, const PropertyRead& checkRead,
                  std::optional<std::uint32_t> check, Batch&& sharedRoundTrip) {
    if (!check || *check == XCB_WINDOW_NONE) return false;
    const auto cookie = request(c, *check, checkRead);
    sharedRoundTrip();
    const auto named = firstCardinal(c, cookie);
    return named && *named == *check;
}

}  // namespace

EwmhReader::EwmhReader(X11Display& display) : display_(display) {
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
}

bool EwmhReader::reads(xcb_atom_t property) const {
    if (property == XCB_ATOM_NONE) return false;
    const Atoms& atoms = display_.atoms();
    for (const auto& read : rootProperties(atoms)) {
        if (read.atom == property) return true;
    }
    for (const auto& read : windowProperties(atoms)) {
        if (read.atom == property) return true;
    }
    return false;
}

std::optional<std::vector<xcb_window_t>> EwmhReader::readRootWindows(xcb_atom_t property) {
    xcb_connection_t* c = display_.xcb();
    return cardinals(c, request(c, display_.root(), {property, XCB_ATOM_WINDOW, kLongListLength}));
}

std::vector<ClientWindow> EwmhReader::readWindows(const std::vector<xcb_window_t>& windows,
                                                  const BeforeReading& beforeReading) {
    xcb_connection_t* c = display_.xcb();
    const Atoms& atoms = display_.atoms();
    const auto properties = windowProperties(atoms);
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
    if (beforeReading) beforeReading(windows);
    // Every request first, then every reply: the whole batch costs one round trip.
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t window : windows) {
        Cookies k;
        k.attributes = xcb_get_window_attributes(c, window);
        k.geometry = xcb_get_geometry(c, window);
        k.position = xcb_translate_coordinates(c, window, root, 0, 0);
        k.wmClass = request(c, window, properties[kWmClass]);
        k.state = request(c, window, properties[kState]);
        k.type = request(c, window, properties[kType]);
        k.desktop = request(c, window, properties[kDesktop]);
        if (resourceExtension_) {
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            k.clientIds = xcb_res_query_client_ids(c, 1, &spec);
        } else {
            // Without the server's word, the pid the client wrote, if it runs on this machine.
            k.pid = request(c, window, properties[kPid]);
            k.machine = request(c, window, properties[kMachine]);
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
            client.hidden =
                std::find(state->begin(), state->end(), atoms.netWmStateHidden) != state->end();
            client.above =
                std::find(state->begin(), state->end(), atoms.netWmStateAbove) != state->end();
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

std::optional<std::vector<xcb_window_t>> EwmhReader::topLevelsWithoutManager() {
    xcb_connection_t* c = display_.xcb();
    Reply tree(xcb_query_tree_reply(c, xcb_query_tree(c, display_.root()), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.value);
    // Bottom to top, as the server stacks them.
    return std::vector<xcb_window_t>(children,
                                     children + xcb_query_tree_children_length(tree.value));
}

std::optional<std::vector<ClientWindow>> EwmhReader::readClients(
    RootState& root, const BeforeReading& beforeReading) {
    xcb_connection_t* c = display_.xcb();
    const auto properties = rootProperties(display_.atoms());
    const xcb_window_t rootWindow = display_.root();

    // Round trip 1: the root's properties.
    auto checkCookie = request(c, rootWindow, properties[kCheck]);
    auto stackingCookie = request(c, rootWindow, properties[kStacking]);
    auto desktopCookie = request(c, rootWindow, properties[kCurrentDesktop]);
    auto activeCookie = request(c, rootWindow, properties[kActive]);
    const auto check = firstCardinal(c, checkCookie);
    auto stacking = cardinals(c, stackingCookie);
    root.currentDesktop = firstCardinal(c, desktopCookie);
    root.active = firstCardinal(c, activeCookie).value_or(XCB_WINDOW_NONE);

    // Round trip 2: is the window manager alive, and every listed client, in one batch.
    std::vector<xcb_window_t> listed;
    if (stacking) listed.assign(stacking->begin(), stacking->end());
    std::vector<ClientWindow> clients;
    const bool live = managerAlive(c, properties[kCheck], check,
                                   [&] { clients = readWindows(listed, beforeReading); });
    root.windowManager = live && stacking.has_value();
    if (root.windowManager) {
        root.stacking = std::move(listed);
        return clients;
    }

    // No live window manager: the root's children, as the server stacks them.
    auto topLevels = topLevelsWithoutManager();
    if (!topLevels) return std::nullopt;
    root.stacking = *topLevels;
    return readWindows(*topLevels, beforeReading);
}

std::optional<ClientWindow> EwmhReader::readActiveWindow(const BeforeReading& beforeReading) {
    xcb_connection_t* c = display_.xcb();
    const auto properties = rootProperties(display_.atoms());
    const xcb_window_t rootWindow = display_.root();

    auto checkCookie = request(c, rootWindow, properties[kCheck]);
    auto activeCookie = request(c, rootWindow, properties[kActive]);
    const auto check = firstCardinal(c, checkCookie);
    const auto active = firstCardinal(c, activeCookie);

    std::vector<ClientWindow> fetched;
    const bool live = managerAlive(c, properties[kCheck], check, [&] {
        std::vector<xcb_window_t> wanted;
        if (active && *active != XCB_WINDOW_NONE) wanted.push_back(*active);
        fetched = readWindows(wanted, beforeReading);
    });
    if (live) {
        if (fetched.empty()) return std::nullopt;
        return fetched.front();
    }

    // No window manager: the focus window, climbed up to its top-level window. With the focus
    // on PointerRoot (the server's default), keys go to the window under the pointer.
    Reply focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus) return std::nullopt;
    xcb_window_t window = focus->focus;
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
    auto climbed = readWindows({window}, beforeReading);
    if (climbed.empty()) return std::nullopt;
    return climbed.front();
}

}  // namespace lumart::x11
