// The agent's end of its KWin scripts on the session bus: kde_focus.js tells the focused window
// and kde_arrows.js each press of the arrows it holds as KWin global shortcuts, both by calling
// org.lumartyon.KWinFocus at /KWinFocus, a name this process owns (one agent for each session).
// Only KWin's own bus connection (the owner of org.kde.KWin) is heard: any other client of the
// session bus could otherwise feed the agent a made-up focus or arrow.
//
// Which arrows are held is KGlobalAccel's (inside KWin on Plasma 5.27): the scripts register the
// shortcuts, and the agent gives them their keys, or none, through setForeignShortcut at each
// change. KGlobalAccel keeps a key it was given after the agent has gone, so a guard process
// (startKdeClaimGuard) takes the keys away and unloads the scripts however the agent ends, and
// a start does the same first for what an earlier run left.
//
// Main thread only; the calls reach the handlers from GLib's main context, which Qt's loop runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct _GDBusConnection;

namespace lumart::wayland {

inline constexpr const char* kKdeReceiverName = "org.lumartyon.KWinFocus";

class KWinBridge {
public:
    struct Handlers {
        std::function<void(std::string_view json)> focused;
        std::function<void(Arrow)> arrow;
        std::function<void()> kwinGone;  // KWin left the bus
    };

    // The session bus with KWin on it; nothing, with `reason`, otherwise.
    static std::unique_ptr<KWinBridge> connect(std::string& reason);
    ~KWinBridge();
    KWinBridge(const KWinBridge&) = delete;
    KWinBridge& operator=(const KWinBridge&) = delete;

    // Owns the receiver's name; false when another agent holds it.
    bool ownName();
    // Hears the scripts' calls from now on.
    bool listen(Handlers handlers, std::string& reason);
    // Writes the scripts under $XDG_RUNTIME_DIR/lumart-yon and has KWin run them.
    bool loadScripts(std::string& reason);
    // Gives the arrow's shortcut its key (claimed) or none; false when KGlobalAccel refused.
    bool setClaimed(Arrow arrow, bool claimed);

    // Public for the C callbacks only.
    // False for a caller other than KWin, which is answered with an error and not heard.
    bool called(const char* sender, const char* method, const char* argument);
    void kwinVanished();

private:
    KWinBridge() = default;

    _GDBusConnection* bus_ = nullptr;
    std::string kwinOwner_;
    Handlers handlers_;
    unsigned registration_ = 0;
    unsigned kwinWatch_ = 0;
};

// Takes the arrows' keys away from the agent's shortcuts and unloads its scripts, over `bus`.
void releaseKdeClaims(_GDBusConnection* bus);

// Forks the guard that runs releaseKdeClaims once the agent has gone, over a connection of its
// own. Call before any thread or bus connection exists. False when it could not be started.
bool startKdeClaimGuard();

}  // namespace lumart::wayland
