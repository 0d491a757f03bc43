// The simulated desktop's state, shared by the files that implement its services and by the
// handles it gives out. Private to platform/sim: tests read it through SimDesktop's accessors.
//
// Handles hold the state through a weak pointer, so a handle that outlives its desktop (a test
// fixture torn down in another order) touches nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace lumart::sim {

struct ScheduledItem {
    double deadline = 0;
    long serial = 0;
    std::function<void()> block;
    bool cancelled = false;
    bool ran = false;
};

struct SimDesktop::State {
    explicit State(SimDesktop& owner) : desktop(owner) {}

    // The switches and counters a test sets and reads live on the desktop itself.
    SimDesktop& desktop;

    // the watch, clicks and trust (sim_event_tap.cpp, sim_clicks.cpp, sim_trust.cpp)
    std::vector<TapRecord> taps;
    std::vector<DeliveredEvent> deliveries;
    std::vector<PostedEvent> posted;
    int droppedClicks = 0;
    std::vector<std::string> inputLog;
    Point pointer;
    int trustPromptsShown = 0;
    int listenPromptsShown = 0;
    int postPromptsShown = 0;

    // main queue and clock (sim_main_queue.cpp)
    std::vector<std::function<void()>> queue;
    std::vector<std::shared_ptr<ScheduledItem>> scheduled;
    double now = 0;
    long nextSerial = 0;

    // status item and menu (sim_status_menu.cpp)
    bool hasStatusItem = false;
    std::string statusItemName;
    MenuModel menuModel;               // as last drawn
    MenuEvents* menuEvents = nullptr;  // told of each opening and pick
    int menuOpenings = 0;

    // the message panel (sim_message_panel.cpp); its frame in screen space, where it starts
    bool panelVisible = false;
    std::string panelText;
    Rect panelFrame{0, 0, kMessagePanelWidth, kMessagePanelHeight};
    int panelOrderFronts = 0;

    // the application and the alert (sim_application.cpp, sim_alert.cpp)
    bool terminated = false;
    std::vector<ShownAlert> alerts;
    ApplicationDelegate* appDelegate = nullptr;
    bool launched = false;
};

// The HUD panel as the window list shows it while it is up: a window of the agent's own at the
// panel's level, in display space; nothing while it is hidden.
std::optional<SimWindow> panelWindow(const SimDesktop::State& state);

// Hands the message to the installed contract-failure handler.
void reportContractFailure(const std::string& message);

// The logs' spelling of a flag: "true" or "false".
std::string formatBool(bool value);

}  // namespace lumart::sim
