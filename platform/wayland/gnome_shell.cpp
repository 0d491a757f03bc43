#include "platform/wayland/gnome_shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <gio/gio.h>
#include <unistd.h>

namespace lumart::wayland {

namespace {

constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kPath = "/com/lumart/Yon/Shell";
constexpr const char* kInterface = "com.lumart.Yon.Shell1";
constexpr const char* kAgentName = "com.lumart.Yon";
constexpr int kCallTimeoutMs = 5000;

std::string errorText(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

Rect rectOf(GVariant* tuple) {
    Rect r;
    g_variant_get(tuple, "(dddd)", &r.x, &r.y, &r.width, &r.height);
    return r;
}

std::optional<std::string> nameOwner(GDBusConnection* bus, const char* name) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner;
    g_variant_unref(reply);
    return result;
}

constexpr std::pair<MenuAction, std::string_view> kActionNames[] = {
    {MenuAction::learnNext, "learnNext"},
    {MenuAction::learnPrevious, "learnPrevious"},
    {MenuAction::toggleEnabled, "toggleEnabled"},
    {MenuAction::removeCurrentProfile, "removeCurrentProfile"},
    {MenuAction::checkPermission, "checkPermission"},
    {MenuAction::quit, "quit"},
};

}  // namespace

std::string_view menuActionName(MenuAction action) {
    for (const auto& [known, name] : kActionNames)
        if (known == action) return name;
    return {};
}

std::optional<MenuAction> menuActionNamed(std::string_view name) {
    for (const auto& [action, known] : kActionNames)
        if (known == name) return action;
    return std::nullopt;
}

std::optional<std::string> extensionFolder() {
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::string(home) + "/.local/share";
    } else {
        return std::nullopt;
    }
    return data + "/gnome-shell/extensions/" + kExtensionUuid;
}

bool installExtension(const std::string& folder, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        reason = "cannot make the folder of the GNOME Shell extension, " + folder + ": " +
                 code.message();
        return false;
    }
    for (const auto& file : extensionFiles()) {
        const fs::path path = fs::path(folder) / file.name;
        {
            std::ifstream in(path, std::ios::binary);
            if (in) {
                const std::string present((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
                if (present == file.bytes) continue;
            }
        }
        const fs::path temporary = path.string() + ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
            out.close();
            if (!out) {
                reason = "cannot write the GNOME Shell extension's file " + temporary.string();
                fs::remove(temporary, code);
                return false;
            }
        }
        fs::rename(temporary, path, code);
        if (code) {
            reason = "cannot put the GNOME Shell extension's file in place, " + path.string() +
                     ": " + code.message();
            fs::remove(temporary, code);
            return false;
        }
    }
    return true;
}

bool gnomeShellSession() {
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        std::istringstream names(desktops);
        std::string name;
        while (std::getline(names, name, ':'))
            if (name == "GNOME") return true;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    const bool found = nameOwner(bus, kShellName).has_value();
    g_object_unref(bus);
    return found;
}

std::unique_ptr<GnomeShell> GnomeShell::connect(std::string& reason) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        reason = "needs a session bus to reach GNOME Shell (" + errorText(error) +
                 ") or sway (SWAYSOCK is not set)";
        return nullptr;
    }
    // The agent's own end stays up when the bus goes; the Shell's vanishing is told instead.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    auto owner = nameOwner(bus, kShellName);
    if (!owner) {
        g_object_unref(bus);
        reason = "needs GNOME Shell on the session bus (org.gnome.Shell has no owner) or sway "
                 "(SWAYSOCK is not set)";
        return nullptr;
    }
    return std::unique_ptr<GnomeShell>(new GnomeShell(bus, std::move(*owner)));
}

GnomeShell::GnomeShell(GDBusConnection* bus, std::string shellOwner)
    : bus_(bus), shellOwner_(std::move(shellOwner)) {}

GnomeShell::~GnomeShell() {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (ownerWatch_) g_bus_unwatch_name(ownerWatch_);
    g_object_unref(bus_);
}

GnomeShell::ExtensionState GnomeShell::extensionState(std::string& failure) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, shellOwner_.c_str(), "/org/gnome/Shell", "org.gnome.Shell.Extensions",
        "GetExtensionInfo", g_variant_new("(s)", kExtensionUuid), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        failure = errorText(error);
        return ExtensionState::failed;
    }
    GVariant* info = g_variant_get_child_value(reply, 0);
    double state = -1;
    const bool known = g_variant_lookup(info, "state", "d", &state);
    const gchar* said = nullptr;
    if (g_variant_lookup(info, "error", "&s", &said) && said) failure = said;
    g_variant_unref(info);
    g_variant_unref(reply);
    // The Shell's own numbers (ExtensionState in its extensionUtils.js).
    if (!known || state == 99) return ExtensionState::unknown;
    if (state == 1) return ExtensionState::enabled;
    if (state == 3) return ExtensionState::failed;
    if (state == 4) return ExtensionState::outdated;
    return ExtensionState::disabled;
}

bool GnomeShell::ownAgentName() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kAgentName, 4u /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return true;  // a bus that refuses names keeps no second agent out, nor this one
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1 /* PRIMARY_OWNER */ || result == 4 /* ALREADY_OWNER */;
}

GnomeShell::Attached GnomeShell::attach(std::string& reason) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, shellOwner_.c_str(), kPath, kInterface, "Attach", nullptr, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        const bool busy =
            error && g_dbus_error_is_remote_error(error) &&
            std::string_view(g_dbus_error_get_remote_error(error)) == "com.lumart.Yon.Error.Busy";
        reason = errorText(error);
        return busy ? Attached::busy : Attached::refused;
    }
    guint32 protocol = 0;
    g_variant_get(reply, "(u)", &protocol);
    g_variant_unref(reply);
    if (protocol != kExtensionProtocol) {
        reason = "the extension speaks version " + std::to_string(protocol) + ", the agent " +
                 std::to_string(kExtensionProtocol);
        return Attached::otherProtocol;
    }
    return Attached::yes;
}

void GnomeShell::listen(SignalHandler handler, std::function<void()> vanished) {
    handler_ = std::move(handler);
    vanished_ = std::move(vanished);
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, shellOwner_.c_str(), kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
           GVariant* parameters, gpointer self) {
            auto* shell = static_cast<GnomeShell*>(self);
            if (shell->handler_) shell->handler_(name, parameters);
        },
        this, nullptr);
    ownerWatch_ = g_bus_watch_name_on_connection(
        bus_, shellOwner_.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer self) {
            auto* shell = static_cast<GnomeShell*>(self);
            if (shell->vanished_) shell->vanished_();
        },
        this, nullptr);
}

GVariant* GnomeShell::call(const char* method, GVariant* parameters, const char* replyType) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, shellOwner_.c_str(), kPath, kInterface, method,
                                    parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply)
        std::fprintf(stderr, "lumart-yon-wayland: the GNOME Shell extension failed %s: %s\n",
                     method, errorText(error).c_str());
    return reply;
}

void GnomeShell::send(const char* method, GVariant* parameters) {
    // Without a callback GIO asks for no answer.
    g_dbus_connection_call(bus_, shellOwner_.c_str(), kPath, kInterface, method, parameters,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

std::optional<FocusedWindow> GnomeShell::focus() {
    GVariant* reply = call("Focus", nullptr, "(si(dddd))");
    if (!reply) return std::nullopt;
    FocusedWindow window;
    const gchar* appId = nullptr;
    GVariant* frame = nullptr;
    g_variant_get(reply, "(&si@(dddd))", &appId, &window.pid, &frame);
    window.appId = appId;
    window.frame = rectOf(frame);
    g_variant_unref(frame);
    g_variant_unref(reply);
    if (window.pid == 0 && window.appId.empty()) return std::nullopt;
    return window;
}

std::optional<std::vector<ShellWindow>> GnomeShell::windows() {
    GVariant* reply = call("Windows", nullptr, "(a(si(dddd)))");
    if (!reply) return std::nullopt;
    GVariant* list = g_variant_get_child_value(reply, 0);
    auto windows = windowsOf(list);
    g_variant_unref(list);
    g_variant_unref(reply);
    return windows;
}

std::vector<ShellWindow> GnomeShell::windowsOf(GVariant* list) {
    std::vector<ShellWindow> windows;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* appId = nullptr;
    ShellWindow window;
    while (g_variant_iter_next(&iter, "(&si(dddd))", &appId, &window.pid, &window.frame.x,
                               &window.frame.y, &window.frame.width, &window.frame.height)) {
        window.appId = appId;
        windows.push_back(window);
    }
    return windows;
}

std::optional<ShellMonitors> GnomeShell::monitors() {
    GVariant* reply = call("Monitors", nullptr, "(a(dddd)a(dddd)i)");
    if (!reply) return std::nullopt;
    ShellMonitors result;
    GVariantIter* monitors = nullptr;
    GVariantIter* areas = nullptr;
    g_variant_get(reply, "(a(dddd)a(dddd)i)", &monitors, &areas, &result.focused);
    Rect r;
    while (g_variant_iter_next(monitors, "(dddd)", &r.x, &r.y, &r.width, &r.height))
        result.monitors.push_back(r);
    while (g_variant_iter_next(areas, "(dddd)", &r.x, &r.y, &r.width, &r.height))
        result.workAreas.push_back(r);
    g_variant_iter_free(monitors);
    g_variant_iter_free(areas);
    g_variant_unref(reply);
    return result;
}

std::optional<Point> GnomeShell::pointer() {
    GVariant* reply = call("Pointer", nullptr, "((dd))");
    if (!reply) return std::nullopt;
    Point p;
    g_variant_get(reply, "((dd))", &p.x, &p.y);
    g_variant_unref(reply);
    return p;
}

void GnomeShell::setArrows(WantedArrows wanted) {
    // Waited for: an arrow typed right after a change is decided by the new claims.
    if (GVariant* reply = call("SetArrows", g_variant_new("(bb)", wanted.left, wanted.right), "()"))
        g_variant_unref(reply);
}

void GnomeShell::click(Point point) { send("Click", g_variant_new("(dd)", point.x, point.y)); }

void GnomeShell::movePointer(Point point) {
    send("MovePointer", g_variant_new("(dd)", point.x, point.y));
}

void GnomeShell::typeArrow(Arrow arrow) {
    send("TypeArrow", g_variant_new("(s)", arrow == Arrow::left ? "left" : "right"));
}

void GnomeShell::watchClicks(bool needed) {
    if (GVariant* reply = call("WatchClicks", g_variant_new("(b)", needed), "()"))
        g_variant_unref(reply);
}

void GnomeShell::showPanel(std::string_view text, const Rect& frame) {
    const std::string owned(text);
    send("ShowPanel",
         g_variant_new("(s(dddd))", owned.c_str(), frame.x, frame.y, frame.width, frame.height));
}

void GnomeShell::hidePanel() { send("HidePanel", nullptr); }

void GnomeShell::setMenu(std::string_view name, const MenuModel& model) {
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a(sbbs)"));
    for (const auto& entry : model.entries) {
        const std::string action(entry.action ? menuActionName(*entry.action) : "");
        g_variant_builder_add(&entries, "(sbbs)", entry.title.c_str(),
                              static_cast<gboolean>(entry.enabled),
                              static_cast<gboolean>(entry.separator), action.c_str());
    }
    const std::string owned(name);
    send("SetMenu", g_variant_new("(sa(sbbs))", owned.c_str(), &entries));
}

}  // namespace lumart::wayland
