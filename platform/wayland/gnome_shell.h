// The agent's end of its GNOME Shell extension (gnome/extension/extension.js): the session bus,
// the extension's files, which the agent carries inside itself and writes for the user, and the
// calls and signals of the extension's interface, com.lumart.Yon.Shell1 at /com/lumart/Yon/Shell
// on the Shell's own connection.
//
// The extension takes orders from the one connection that attached to it, and drops everything
// it holds for the agent (the arrows' grabs, its actors, the menu) as soon as that connection
// leaves the bus, however the agent ends: no guard process is needed on GNOME. Its signals are
// sent to the agent alone, and the agent hears only those whose sender is the Shell's own
// connection.
//
// Main thread only: the signals arrive through GLib's default main context, which Qt's event
// loop runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace lumart::wayland {

inline constexpr const char* kExtensionUuid = "lumart-yon@lumart.com";
// The interface's version: the agent and the extension it finds loaded must agree.
inline constexpr std::uint32_t kExtensionProtocol = 1;

// One file of the extension, as the agent carries it (gnome_extension_files.cpp, made at build
// time from gnome/extension/).
struct ExtensionFile {
    const char* name;
    std::string_view bytes;
};
const std::vector<ExtensionFile>& extensionFiles();

// Where the extension lives for this user: $XDG_DATA_HOME/gnome-shell/extensions/<uuid>, else
// ~/.local/share/...; nothing without either variable.
std::optional<std::string> extensionFolder();
// Writes the extension's files there where they are missing or differ (each through a file
// of its own that is then renamed, so the Shell never reads half a file). False with `reason`.
bool installExtension(const std::string& folder, std::string& reason);

// Whether GNOME Shell looks like the session's desktop: XDG_CURRENT_DESKTOP names GNOME, or the
// Shell owns its name on the session bus.
bool gnomeShellSession();

struct FocusedWindow {
    std::string appId;
    ProcessID pid = 0;
    Rect frame;
};

struct ShellWindow {
    std::string appId;
    ProcessID pid = 0;
    Rect frame;
};

struct ShellMonitors {
    std::vector<Rect> monitors;
    std::vector<Rect> workAreas;
    int focused = 0;
};

class GnomeShell {
public:
    // The extension's signals, by name, with their parameters.
    using SignalHandler = std::function<void(std::string_view name, GVariant* parameters)>;

    // Connects to the session bus and finds the Shell there; nothing, with `reason`, when
    // either is missing.
    static std::unique_ptr<GnomeShell> connect(std::string& reason);
    ~GnomeShell();
    GnomeShell(const GnomeShell&) = delete;
    GnomeShell& operator=(const GnomeShell&) = delete;

    enum class ExtensionState { enabled, disabled, unknown, failed, outdated };
    // What the running Shell says of the extension; `error` is its own words when it failed.
    ExtensionState extensionState(std::string& error);

    // Takes the session's one agent name; false when another agent holds it.
    bool ownAgentName();
    enum class Attached { yes, busy, refused, otherProtocol };
    Attached attach(std::string& reason);

    // From now on `handler` hears the extension's signals; `vanished` once the Shell leaves
    // the bus.
    void listen(SignalHandler handler, std::function<void()> vanished);

    std::optional<FocusedWindow> focus();
    std::optional<std::vector<ShellWindow>> windows();
    // The windows of a signal's parameters (ArrowPressed carries them).
    static std::vector<ShellWindow> windowsOf(GVariant* list);
    std::optional<ShellMonitors> monitors();
    std::optional<Point> pointer();
    void setArrows(WantedArrows wanted);
    // Sent without waiting for an answer: on the path of a key.
    void click(Point point);
    void movePointer(Point point);
    void typeArrow(Arrow arrow);
    void watchClicks(bool needed);
    void showPanel(std::string_view text, const Rect& frame);
    void hidePanel();
    void setMenu(std::string_view name, const MenuModel& model);

private:
    explicit GnomeShell(GDBusConnection* bus, std::string shellOwner);
    // A call to the extension; its answer, or nothing (said on stderr) when it failed.
    GVariant* call(const char* method, GVariant* parameters, const char* replyType);
    void send(const char* method, GVariant* parameters);

    GDBusConnection* bus_;
    std::string shellOwner_;
    unsigned subscription_ = 0;
    unsigned ownerWatch_ = 0;
    SignalHandler handler_;
    std::function<void()> vanished_;
};

// The MenuAction's name on the bus, and back.
std::string_view menuActionName(MenuAction action);
std::optional<MenuAction> menuActionNamed(std::string_view name);

}  // namespace lumart::wayland
