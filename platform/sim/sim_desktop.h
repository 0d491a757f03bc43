// An in-memory desktop: windows, running applications, the frontmost application, trust, one
// event tap, a virtual clock and main queue, preferences, the status item and its menu, the HUD
// panel, the alert and the application object.
//
// It keeps real state and fires the callbacks a real backend fires: injected input goes through
// the tap callback exactly as a real tap would deliver it (only while a tap exists, is enabled
// and its source is on the main run loop), the menu tells its delegate before it opens, picked
// items send their action to their target, and queued blocks run when the test drains the queue
// or advances the clock. Single-threaded, like the agent it hosts. It counts every call the core
// makes into it, so tests can assert how much work an event caused, and it records what the core
// passed where a wrong value would go unnoticed otherwise (the window-list options, the run-loop
// source order, the order of the event-services calls).
//
// One class serves every service, its members defined per service the way the backends are
// split: sim_events.cpp (events, the tap and trust), sim_clock.cpp (main queue and virtual
// clock), sim_windows.cpp (workspace and window list), sim_status_menu.cpp (status item and
// menu), sim_panel.cpp (panel and screens), sim_preferences.cpp, sim_application.cpp; their
// shared state is in sim_state.h.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace lumart::sim {

// How many calls the core made into each service.
struct Counters {
    int windowListQueries = 0;
    int runningApplicationLookups = 0;
    int frontmostApplicationQueries = 0;
    int ownProcessIdentifierReads = 0;
    int trustChecks = 0;          // isProcessTrusted
    int trustPromptRequests = 0;  // isProcessTrustedWithOptions, with or without the prompt
    int tapCreations = 0;         // attempts, failed ones included
    int tapEnables = 0;
    int runLoopSourceCreations = 0;
    int runLoopSourceAdds = 0;
    int eventSourceCreations = 0;
    int mouseEventCreations = 0;
    int eventPosts = 0;
    int asyncBlocks = 0;
    int scheduledItems = 0;
    int workItemCancels = 0;
    int preferenceReads = 0;
    int preferenceWrites = 0;  // attempts, failed ones included
    int widgetCalls = 0;       // status menu, message panel, application

    int total() const;
};

// What became of an injected event.
enum class Delivery {
    notDelivered,  // no tap, tap disabled, source not on the run loop, or type outside the mask
    passed,        // the callback gave the event back
    swallowed,     // the callback gave back null
};

struct DeliveredEvent {
    Event event;
    Delivery delivery = Delivery::notDelivered;
    bool synthetic = false;  // posted by the agent itself
};

struct PostedEvent {
    EventType type = 0;
    Point location;
    MouseButton button = MouseButton::left;
    EventTapLocation tapLocation = EventTapLocation::hid;
    // The state of the source the event was made from, or nothing for a null source.
    std::optional<EventSourceState> sourceState;
    int sourceSerial = 0;  // which source made it; every source gets a new number
};

struct TapRecord {
    EventTapLocation location = EventTapLocation::session;
    EventTapPlacement placement = EventTapPlacement::headInsert;
    EventTapOptions options = EventTapOptions::defaultTap;
    EventMask mask = 0;
    EventTapCallback callback = nullptr;
    void* userInfo = nullptr;
    bool enabled = false;
    bool sourceOnMainRunLoop = false;
    bool released = false;          // the handle was destroyed
    bool mouseDownsNeeded = false;  // as the core last said
    // False once the window server no longer honours the tap: it stays off whatever it is told.
    bool honoured = true;
    // The order its run-loop source was made with, once one was asked for.
    std::optional<long> sourceOrder;
};

// One question to the window list, as the core asked it.
struct WindowListRequest {
    WindowListOptions options = 0;
    WindowID relativeToWindow = kNullWindowID;
};

// A window on the simulated desktop: its window-list entry and where it is. A window that is not
// on screen (minimised, hidden, on another desktop) is listed only when the core leaves out
// kWindowListOnScreenOnly; a desktop element (desktop icons, backdrop) is left out only when the
// core asks with kWindowListExcludeDesktopElements. Made from a plain entry, a window is an
// ordinary one on screen.
struct SimWindow : WindowInfo {
    SimWindow() = default;
    SimWindow(WindowInfo info) : WindowInfo(std::move(info)) {}  // NOLINT: implicit on purpose
    bool onScreen = true;
    bool desktopElement = false;
};

// What the sim does when the code it hosts breaks a contract of the seam: a tap callback that
// gives back an event it was not given, a handle this desktop did not make. The default prints
// the message and aborts; a test program installs one that fails the running test. Gives back
// the handler it replaces.
using ContractFailureHandler = void (*)(const std::string& message);
ContractFailureHandler setContractFailureHandler(ContractFailureHandler handler);

// A menu item as the user sees it.
struct MenuItemView {
    std::string title;
    std::optional<MenuAction> action;
    std::string keyEquivalent;
    bool enabled = true;
    bool separator = false;
};

struct PreferenceValue {
    bool isData = true;  // false: a value of another kind (a string, say) under the key
    std::string bytes;
};

struct ShownAlert {
    AlertContent content;
    bool dismissed = false;
};

class SimDesktop final : public EventServices,
                         public WindowServices,
                         public AccessibilityServices,
                         public Workspace,
                         public MainQueue,
                         public Preferences,
                         public StatusMenu,
                         public MessagePanel,
                         public Application {
public:
    SimDesktop();
    ~SimDesktop() override;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // With `decisionLog` set, the agent is started with that log, as a backend's debug switch
    // starts it.
    Platform platform();
    DecisionLog* decisionLog = nullptr;

    // --- the desktop a test sets up -------------------------------------------------------------
    std::vector<SimWindow> windows;   // front to back
    bool windowListAvailable = true;  // false: the OS gives no list at all
    // The monitors' rectangles in display space; by default the main display alone (its whole
    // frame, the menu bar and the Dock included). Nothing: the OS does not say.
    std::optional<std::vector<Rect>> monitors = std::vector<Rect>{Rect{0, 0, 1512, 982}};
    std::vector<RunningApplication> applications;
    std::optional<ProcessID> frontmostPID;
    ProcessID ownPID = 4242;
    // Applications busy with something else: they have not taken the input posted to them.
    std::set<ProcessID> busyApplications;
    bool trusted = false;
    bool tapCreationSucceeds = true;
    // A new tap starts enabled, as Quartz's do; false models one that waits to be switched on.
    bool newTapsStartEnabled = true;
    // Quartz's tap delivers left-mouse-downs whether or not the core needs them; true models
    // the X11 tap, which sees them only while the core says it needs them.
    bool tapWithholdsUnneededMouseDowns = false;
    bool runLoopSourceCreationSucceeds = true;
    bool eventSourceCreationSucceeds = true;
    bool mouseEventCreationSucceeds = true;
    // Only mouse events of this type fail to be made.
    std::optional<EventType> mouseEventCreationFailsFor;
    // The main screen's frame less the menu bar and the Dock, in screen space (origin
    // bottom-left, y up), where the message panel is placed; nothing: no main screen.
    std::optional<Rect> mainScreen = Rect{0, 0, 1512, 982};
    // Display space and screen space flip about the main display's height. While the message
    // panel is up, the window list shows it as a window of the agent's own at the floating
    // level, in front of the windows on its level or a lower one, letting clicks through.
    double mainDisplayHeight = 982;
    // false: the system gives the agent's icon no place at all.
    bool statusItemAvailable = true;

    // Convenience: an application with one eligible window, put frontmost when asked.
    void addApplication(RunningApplication app);
    void addWindow(ProcessID pid, Rect bounds, std::int64_t layer = 0,
                   std::optional<std::string> ownerName = std::nullopt);
    void bringToFront(ProcessID pid);

    // --- input, the way the OS delivers it ------------------------------------------------------
    Delivery injectKeyDown(KeyCode keyCode, EventFlags flags = 0);
    Delivery injectLeftMouseDown(Point location);
    Delivery injectEvent(const Event& event);
    // The system switches the tap off and tells the callback with `notice`
    // (kEventTapDisabledByTimeout or kEventTapDisabledByUserInput).
    Delivery disableTap(EventType notice);
    // The window server stops honouring the live tap, as macOS may with a tap made before the
    // Accessibility permission was taken away: it is off, and switching it on leaves it off.
    void stopHonouringTap();
    // Calls a tap's callback directly, as the OS would, with the given user information.
    Event* invokeTapCallback(EventType type, Event* event, void* userInfo);

    const std::vector<DeliveredEvent>& deliveries() const;
    const std::vector<PostedEvent>& postedEvents() const;
    // Forgets the deliveries, the posted events, the event-services log and the window-list
    // requests.
    void clearRecords();
    Point pointerLocation() const;

    bool tapExists() const;
    bool tapEnabled() const;
    const std::vector<TapRecord>& taps() const;
    // Every event-services call, in order: "createEventTap", "setTapEnabled(true)",
    // "isTapEnabled", "setTapNeedsMouseDowns(true)",
    // "createRunLoopSource(order=0)", "addSourceToMainRunLoop", "createEventSource",
    // "createMouseEvent(1)", "postEvent(1)" (event types by number).
    const std::vector<std::string>& eventServicesLog() const;

    // Every question to the window list, in order.
    const std::vector<WindowListRequest>& windowListRequests() const;

    // --- the main queue and the virtual clock ---------------------------------------------------
    // Runs queued blocks (and those they queue) until none is left; the clock stands still.
    void drainMainQueue();
    // Moves the clock forward, running queued blocks and every scheduled item that falls due,
    // in deadline order, with the clock set to each item's deadline as it runs.
    void advance(double seconds);
    double now() const;
    std::size_t pendingBlocks() const;
    std::size_t pendingScheduledItems() const;

    // --- preferences ----------------------------------------------------------------------------
    std::map<std::string, PreferenceValue, std::less<>> preferences;
    bool preferenceReadsFail = false;
    bool preferenceWritesFail = false;
    // Copies of unreadable values are kept under the key, ".unreadable-" and a count from 1
    // (a real backend puts the date and time there); true makes keeping one fail.
    bool keepingUnreadableFails = false;
    // What the agent said on standard error, one entry per line, without the newline.
    std::vector<std::string> standardError;
    std::optional<std::string> storedData(std::string_view key) const;
    void setStoredData(std::string_view key, std::string_view bytes);

    // --- the status item and its menu, as the user sees them ------------------------------------
    bool hasStatusItem() const;
    // The icon's name (its tooltip and accessible name), once it is shown.
    std::optional<std::string> statusItemName() const;
    // Opens the menu: the core is asked for it first. Gives the items as then shown.
    std::vector<MenuItemView> openMenu();
    // The items as they stand, without opening the menu.
    std::vector<MenuItemView> menuItems() const;
    // Opens the menu and picks the item with that title: its action goes to the core. False
    // when no such item is there, or it is disabled, or it has no action.
    bool pickMenuItem(std::string_view title);
    int menuOpenings() const;

    // --- the HUD panel ----------------------------------------------------------------------------
    bool panelVisible() const;
    std::string panelText() const;
    // In screen space (origin bottom-left of the main display, y up).
    Point panelOrigin() const;
    Rect panelFrame() const;
    // How many times a message was shown.
    int panelOrderFronts() const;

    // --- the application and the alert ----------------------------------------------------------
    std::optional<ActivationPolicy> activationPolicy() const;
    int activations() const;
    bool terminated() const;
    const std::vector<ShownAlert>& alerts() const;
    // Runs while an alert is up (the user looking at it); the alert is dismissed when it
    // returns. By default the user dismisses it at once.
    std::function<void(const AlertContent&)> onAlert;
    ApplicationDelegate* applicationDelegate() const;

    Counters counters;
    void resetCounters() { counters = {}; }

    // --- the services -----------------------------------------------------------------------------
    std::unique_ptr<EventTapHandle> createEventTap(EventTapLocation location,
                                                   EventTapPlacement placement,
                                                   EventTapOptions options, EventMask mask,
                                                   EventTapCallback callback,
                                                   void* userInfo) override;
    void setTapEnabled(EventTapHandle& tap, bool enabled) override;
    bool isTapEnabled(EventTapHandle& tap) override;
    void setTapNeedsMouseDowns(EventTapHandle& tap, bool needed) override;
    std::unique_ptr<RunLoopSourceHandle> createRunLoopSource(EventTapHandle& tap,
                                                             long order) override;
    void addSourceToMainRunLoop(RunLoopSourceHandle& source) override;
    std::unique_ptr<EventSourceHandle> createEventSource(EventSourceState state) override;
    std::unique_ptr<SyntheticEvent> createMouseEvent(EventSourceHandle* source, EventType type,
                                                     Point location, MouseButton button) override;
    void postEvent(EventTapLocation location, SyntheticEvent& event) override;
    std::optional<Point> currentPointerLocation() override;

    std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOptions options,
                                                          WindowID relativeToWindow) override;
    std::optional<std::vector<Rect>> monitorAreas() override;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
    int trustPromptsShown() const;

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override;
    bool isWaitingForInput(ProcessID pid) override;

    void async(std::function<void()> block) override;
    std::unique_ptr<WorkItem> scheduleAfter(double seconds, std::function<void()> block) override;

    std::optional<std::string> dataForKey(std::string_view key) override;
    bool setData(std::string_view key, std::string_view bytes) override;
    std::optional<std::string> keepUnreadable(std::string_view key,
                                              std::string_view bytes) override;

    bool show(std::string_view name, const MenuModel& model, MenuEvents& events) override;

    std::optional<Rect> placementArea() override;
    void show(std::string_view text, std::optional<Rect> frame) override;
    void hide() override;

    void setDelegate(ApplicationDelegate* delegate) override;
    void run() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    void activateIgnoringOtherApps(bool flag) override;
    int runModalAlert(const AlertContent& alert) override;
    void terminate() override;

    // The desktop's own state, shared with the handles it gives out (sim_state.h).
    struct State;

private:
    Delivery deliver(const Event& event, bool synthetic);
    TapRecord* liveTap();

    std::shared_ptr<State> state_;
};

}  // namespace lumart::sim
