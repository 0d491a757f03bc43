#include "platform/wayland/kde_kwin.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// GLib's headers first: they name a member `signals`, which Qt makes a keyword.
#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kde_scripts.h"

namespace lumart::wayland {

namespace {

constexpr int kCallTimeoutMs = 5000;
constexpr const char* kFocusScriptName = "lumart-yon-focus";
constexpr const char* kArrowsScriptName = "lumart-yon-arrows";
// Qt::Key_Left and Qt::Key_Right, as KGlobalAccel takes a key.
constexpr std::int32_t kQtKeyLeft = 0x01000012;
constexpr std::int32_t kQtKeyRight = 0x01000014;

constexpr const char* kReceiverXml =
    "<node><interface name='org.lumartyon.KWinFocus'>"
    "<method name='Focused'><arg type='s' direction='in'/></method>"
    "<method name='Arrow'><arg type='s' direction='in'/></method>"
    "</interface></node>";

GVariant* call(GDBusConnection* bus, const char* destination, const char* path,
               const char* interface, const char* method, GVariant* parameters,
               const GVariantType* replyType, std::string* reason = nullptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, destination, path, interface, method,
                                                  parameters, replyType, G_DBUS_CALL_FLAGS_NONE,
                                                  kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        if (reason) *reason = error ? error->message : "no answer";
        g_clear_error(&error);
    }
    return reply;
}

std::string nameOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply =
        call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"));
    if (!reply) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner;
    g_variant_unref(reply);
    return result;
}

GVariant* actionId(Arrow arrow) {
    const gchar* id[] = {"kwin", arrow == Arrow::left ? "lumart-yon-left" : "lumart-yon-right",
                         "KWin", arrow == Arrow::left ? "Lumart Yön: Left" : "Lumart Yön: Right",
                         nullptr};
    return g_variant_new_strv(id, -1);
}

bool setKey(GDBusConnection* bus, Arrow arrow, bool claimed) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    if (claimed) g_variant_builder_add(&keys, "i", arrow == Arrow::left ? kQtKeyLeft : kQtKeyRight);
    GVariant* reply =
        call(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
             "setForeignShortcut", g_variant_new("(@asai)", actionId(arrow), &keys), nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

void unloadScript(GDBusConnection* bus, const char* name) {
    if (GVariant* reply = call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                               "unloadScript", g_variant_new("(s)", name), nullptr))
        g_variant_unref(reply);
}

bool writeFile(const std::string& path, const char* text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string content = text;
    const bool written =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return ::close(fd) == 0 && written;
}

void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
    auto* bridge = static_cast<KWinBridge*>(data);
    const gchar* argument = nullptr;
    g_variant_get(parameters, "(&s)", &argument);
    if (!bridge->called(sender, method, argument)) {
        g_dbus_method_invocation_return_dbus_error(invocation,
                                                   "org.freedesktop.DBus.Error.AccessDenied",
                                                   "only KWin tells the focus and the arrows");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVtable = {onMethodCall, nullptr, nullptr, {}};

}  // namespace

std::unique_ptr<KWinBridge> KWinBridge::connect(std::string& reason) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        reason =
            std::string("cannot reach the session bus: ") + (error ? error->message : "no address");
        g_clear_error(&error);
        return nullptr;
    }
    std::unique_ptr<KWinBridge> bridge(new KWinBridge);
    bridge->bus_ = bus;
    bridge->kwinOwner_ = nameOwner(bus, "org.kde.KWin");
    if (bridge->kwinOwner_.empty()) {
        reason = "KWin is not on the session bus (no org.kde.KWin)";
        return nullptr;
    }
    return bridge;
}

KWinBridge::~KWinBridge() {
    if (kwinWatch_) g_bus_unwatch_name(kwinWatch_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (bus_) g_object_unref(bus_);
}

bool KWinBridge::ownName() {
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GVariant* reply = call(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kKdeReceiverName, kDoNotQueue), G_VARIANT_TYPE("(u)"));
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == kPrimaryOwner;
}

bool KWinBridge::listen(Handlers handlers, std::string& reason) {
    handlers_ = std::move(handlers);
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kReceiverXml, nullptr);
    registration_ = g_dbus_connection_register_object(bus_, "/KWinFocus", node->interfaces[0],
                                                      &kVtable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (!registration_) {
        reason = error ? error->message : "cannot register /KWinFocus";
        g_clear_error(&error);
        return false;
    }
    kwinWatch_ = g_bus_watch_name_on_connection(
        bus_, "org.kde.KWin", G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<KWinBridge*>(data)->kwinVanished();
        },
        this, nullptr);
    return true;
}

bool KWinBridge::called(const char* sender, const char* method, const char* argument) {
    // The scripts run inside KWin: a call from any other connection is not theirs.
    if (!sender || kwinOwner_ != sender) return false;
    const std::string_view name(method);
    if (name == "Focused" && handlers_.focused) {
        handlers_.focused(argument);
    } else if (name == "Arrow" && handlers_.arrow) {
        const std::string_view which(argument);
        if (which == "Left") handlers_.arrow(Arrow::left);
        if (which == "Right") handlers_.arrow(Arrow::right);
    }
    return true;
}

void KWinBridge::kwinVanished() {
    if (handlers_.kwinGone) handlers_.kwinGone();
}

bool KWinBridge::loadScripts(std::string& reason) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        reason = "XDG_RUNTIME_DIR is not set (KWin reads the agent's scripts from there)";
        return false;
    }
    const std::string folder = std::string(runtime) + "/lumart-yon";
    ::mkdir(folder.c_str(), 0700);
    // What an earlier run left goes first.
    releaseKdeClaims(bus_);
    const std::pair<const char*, const char*> scripts[] = {{kFocusScriptName, kKdeFocusScript},
                                                           {kArrowsScriptName, kKdeArrowsScript}};
    for (const auto& [name, text] : scripts) {
        const std::string path = folder + "/" + name + ".js";
        if (!writeFile(path, text)) {
            reason = "cannot write " + path;
            return false;
        }
        GVariant* reply =
            call(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                 g_variant_new("(ss)", path.c_str(), name), G_VARIANT_TYPE("(i)"), &reason);
        if (!reply) {
            reason = "KWin did not load the script " + path + ": " + reason;
            return false;
        }
        g_variant_unref(reply);
    }
    GVariant* started = call(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start",
                             nullptr, nullptr, &reason);
    if (!started) {
        reason = "KWin did not start the agent's scripts: " + reason;
        return false;
    }
    g_variant_unref(started);
    // The shortcuts hold no key until the core wants one.
    setClaimed(Arrow::left, false);
    setClaimed(Arrow::right, false);
    return true;
}

bool KWinBridge::setClaimed(Arrow arrow, bool claimed) { return setKey(bus_, arrow, claimed); }

void releaseKdeClaims(GDBusConnection* bus) {
    setKey(bus, Arrow::left, false);
    setKey(bus, Arrow::right, false);
    unloadScript(bus, kFocusScriptName);
    unloadScript(bus, kArrowsScriptName);
}

bool startKdeClaimGuard() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(ends[1]);
        ::setsid();
        char byte;
        for (;;) {
            const ssize_t got = ::read(ends[0], &byte, 1);
            if (got > 0 || (got < 0 && errno == EINTR)) continue;
            break;
        }
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            releaseKdeClaims(bus);
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    // The write end stays open, unread, for the agent's life (closed on exec, never written).
    return true;
}

}  // namespace lumart::wayland
