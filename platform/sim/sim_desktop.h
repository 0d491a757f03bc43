// An in-memory desktop: windows, running applications, the frontmost application, trust, one
// watch over the arrows, a virtual clock and main queue, preferences, the status item and its
// menu, the message panel, the alert and the application object.
//
// It keeps real state and does what a real backend does, at the level a user sees: injected
// input reaches the core as a Mac's tap would hand it on (only while a watch exists and is on),
// a swallowed arrow's click follows from the main queue, the menu tells the core before it
// opens, picked items go to the core, and queued blocks run when the test drains the queue or
// advances the clock. Single-threaded, like the agent it hosts. It counts every call the core
// makes into it, so tests can assert how much work an event caused, and it logs the calls on
// the watch in order.
//
// One class serves every service, its members defined in one file per role, named as the
// backends name theirs: sim_event_tap.cpp (the watch and injected input), sim_clicks.cpp,
// sim_window_list.cpp, sim_workspace.cpp, sim_trust.cpp, sim_status_menu.cpp,
// sim_message_panel.cpp, sim_alert.cpp, sim_main_queue.cpp (and the virtual clock),
// sim_preferences.cpp, sim_application.cpp; their shared state is in sim_state.h.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The codes a Mac's tap reads from a native event, in the Quartz numbering: what a test types and
// clicks on the simulated desktop is said in them, and the sim turns it into the core's values.
namespace quartz {

using EventType = std::uint32_t;
inline constexpr EventType kEventLeftMouseDown = 1;
inline constexpr EventType kEventLeftMouseUp = 2;
inline constexpr EventType kEventRightMouseDown = 3;
inline constexpr EventType kEventRightMouseUp = 4;
inline constexpr EventType kEventMouseMoved = 5;
inline constexpr EventType kEventLeftMouseDragged = 6;
inline constexpr EventType kEventKeyDown = 10;
inline constexpr EventType kEventKeyUp = 11;
inline constexpr EventType kEventFlagsChanged = 12;
inline constexpr EventType kEventScrollWheel = 22;
inline constexpr EventType kEventOtherMouseDown = 25;
inline constexpr EventType kEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr EventType kEventTapDisabledByUserInput = 0xFFFFFFFF;

// The flag word.
using EventFlags = std::uint64_t;
inline constexpr EventFlags kFlagAlphaShift = 0x10000;  // Caps Lock
inline constexpr EventFlags kFlagShift = 0x20000;
inline constexpr EventFlags kFlagControl = 0x40000;
inline constexpr EventFlags kFlagAlternate = 0x80000;  // Option
inline constexpr EventFlags kFlagCommand = 0x100000;
inline constexpr EventFlags kFlagNumericPad = 0x200000;
inline constexpr EventFlags kFlagHelp = 0x400000;
inline constexpr EventFlags kFlagSecondaryFn = 0x800000;
inline constexpr EventFlags kFlagNonCoalesced = 0x100;

// Virtual key codes.
using KeyCode = std::int64_t;
inline constexpr KeyCode kKeyLeftArrow = 123;
inline constexpr KeyCode kKeyRightArrow = 124;

enum class MouseButton { left = 0, right = 1, center = 2 };

// A native event as the tap sees it.
struct Event {
    EventType type = 0;
    EventFlags flags = 0;
    KeyCode keyCode = 0;
    Point location;
};

}  // namespace quartz

using namespace quartz;

// How many calls the core made into each service.
struct Counters {
    int windowListQueries = 0;
    int runningApplicationLookups = 0;
    int frontmostApplicationQueries = 0;
    int ownProcessIdentifierReads = 0;
    int trustChecks = 0;          // isProcessTrusted
    int trustPromptRequests = 0;  // isProcessTrustedWithOptions, with or without the prompt
    int listenAccessChecks = 0;   // mayListenToEvents, with or without the prompt
    int postAccessChecks = 0;     // mayPostEvents, with or without the prompt
    int secureInputChecks = 0;    // isSecureInputOn
    int textInputFocusQueries = 0;
    int pageSiteQueries = 0;
    int tapCreations = 0;  // watchArrows, failed ones included
    int tapEnables = 0;    // setOn, either way
    // Events the agent posted: each click is a press and a release, each return of the pointer
    // a move. The click of an arrow the core answered is the backend's work, not a call.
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
    notDelivered,  // no watch, the watch off, or an event it does not watch
    passed,        // it went on to the application
    swallowed,     // the core swallowed it
};

struct DeliveredEvent {
    Event event;
    Delivery delivery = Delivery::notDelivered;
    bool synthetic = false;  // posted by the agent itself
};

// An event the agent posted: a press or release of the left button, or the pointer moved.
struct PostedEvent {
    EventType type = 0;
    Point location;
    MouseButton button = MouseButton::left;
};

// One watch over the arrows, as the core made it.
struct TapRecord {
    InputHandler* handler = nullptr;
    bool enabled = false;
    bool released = false;          // the handle was destroyed
    bool mouseDownsNeeded = false;  // as the core last said
    // False once the window server no longer honours the watch: it stays off whatever it is
    // told.
    bool honoured = true;
    // The arrows the core last said it wants; nothing before it said.
    std::optional<WantedArrows> wantedArrows;
};

// A window on the simulated desktop: its window-list entry and where it is. A window that is not
// on screen (minimised, hidden, on another desktop) and a desktop element (desktop icons,
// backdrop) are left out of the list. Made from a plain entry, a window is an ordinary one on
// screen.
struct SimWindow : WindowInfo {
    SimWindow() = default;
    SimWindow(WindowInfo info) : WindowInfo(std::move(info)) {}  // NOLINT: implicit on purpose
    bool onScreen = true;
    bool desktopElement = false;
};

// What the sim does when the code it hosts breaks a contract of the seam (a preferences key that
// is not one, say). The default prints the message and aborts; a test program installs one that
// fails the running test. Gives back the handler it replaces.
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

class SimDesktop final : public Input,
                         public WindowServices,
                         public Trust,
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
    // What the accessibility events last said of each application's focus: in a text input or
    // not; an application left out is one the desktop cannot tell about. Set with
    // setTextInputFocus, which tells a desktop that binds keys as a backend would.
    std::map<ProcessID, TextInputFocus> textInputFocusOf;
    // The site of the page each browser shows in its active tab, as the desktop last told it;
    // an application left out shows no page the desktop can name. Set with setPageSite.
    std::map<ProcessID, std::string> pageSiteOf;
    // Accessibility (watching and posting input).
    bool trusted = false;
    // Input Monitoring: the window server gives no key-down tap without it.
    bool mayListen = true;
    // Posting events, granted with Accessibility on a Mac, refused apart from it here when false.
    bool mayPost = true;
    // Another program has secure input on: no key reaches any tap.
    bool secureInputOn = false;
    bool tapCreationSucceeds = true;
    // Quartz's tap delivers left-mouse-downs whether or not the core needs them; true models
    // the X11 watch, which sees them only while the core says it needs them.
    bool tapWithholdsUnneededMouseDowns = false;
    // True models a desktop that binds keys before they arrive (a Wayland compositor): it tells
    // the core when another application comes to the front, and hands on only the bare arrows
    // the core said it wants; every other arrow goes straight to the application.
    bool bindsArrowsBeforeTheyArrive = false;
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
    // The focus of the application moves into a text input (yes), out of one (no), or the
    // desktop can no longer tell (unknown).
    void setTextInputFocus(ProcessID pid, TextInputFocus focus);
    // The browser shows a page of `site` in its active tab (a tab switch, a link followed), or
    // no page the desktop can name; tells a desktop that binds keys as a backend would.
    void setPageSite(ProcessID pid, std::optional<std::string> site);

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

    const std::vector<DeliveredEvent>& deliveries() const;
    const std::vector<PostedEvent>& postedEvents() const;
    // Presses and releases the agent posted onto a window that refuses its input
    // (WindowInfo::refusesInput, the front window under the point): the system drops them, as
    // Windows drops input sent into an elevated window, so they are neither in postedEvents nor
    // delivered.
    int droppedClicks() const;
    // Forgets the deliveries, the posted events and the input log.
    void clearRecords();
    Point pointerLocation() const;

    bool tapExists() const;
    bool tapEnabled() const;
    const std::vector<TapRecord>& taps() const;
    // Every input call of the core, in order: "watchArrows", "setOn(true)", "isOn",
    // "watchLeftClicks(true)", "wantArrows(left,right)" (the arrows named, none for neither),
    // "currentPointerLocation", "movePointer".
    const std::vector<std::string>& inputLog() const;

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
    bool terminated() const;
    const std::vector<ShownAlert>& alerts() const;
    // Runs while an alert is up (the user looking at it); the alert is dismissed when it
    // returns. By default the user dismisses it at once.
    std::function<void(const AlertContent&)> onAlert;
    ApplicationDelegate* applicationDelegate() const;

    Counters counters;
    void resetCounters() { counters = {}; }

    // --- the services -----------------------------------------------------------------------------
    std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) override;
    std::optional<Point> currentPointerLocation() override;
    void movePointer(Point point) override;

    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;
    std::optional<std::vector<Rect>> monitorAreas() override;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
    bool mayListenToEvents(bool prompt) override;
    bool mayPostEvents(bool prompt) override;
    bool isSecureInputOn() override;
    // How many times the system showed its prompt: for Accessibility, for Input Monitoring, for
    // posting events.
    int trustPromptsShown() const;
    int listenPromptsShown() const;
    int postPromptsShown() const;

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override;
    bool isWaitingForInput(ProcessID pid) override;
    TextInputFocus textInputFocus(ProcessID pid) override;
    std::optional<std::string> pageSite(ProcessID pid) override;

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
    int runModalAlert(const AlertContent& alert) override;
    void terminate() override;

    // The desktop's own state, shared with the handles it gives out (sim_state.h).
    struct State;

private:
    Delivery deliver(const Event& event, bool synthetic);
    Delivery deliverKeyDown(TapRecord& tap, const Event& event);
    void post(EventType type, Point location);
    // A desktop that binds keys hears of the new frontmost application.
    void tellFrontmostChanged();
    TapRecord* liveTap();

    std::shared_ptr<State> state_;
};

}  // namespace lumart::sim
