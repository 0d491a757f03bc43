// The OS-neutral services that profiles/, input/, hud/ and app/ call, and nothing else.
//
// Everything here is called on the main thread only. Values cross this seam, never OS objects:
// each backend (macos, x11, win32, sim) converts its native events and window records at its
// boundary, once, and draws the status menu and the message panel from what the core says of
// them. What the OS owns (a tap, a run-loop source, a synthetic event, an event source, a work
// item) reaches the core as a handle released by its destructor.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumart {

// ---------------------------------------------------------------------------------------------
// Geometry, in points (doubles), in one space, the display space: origin at the top-left corner
// of the main display, y growing downward. Window bounds, event locations, posted clicks and the
// message panel's place are in it (Quartz's global display space; root-window coordinates on
// X11; virtual-screen coordinates on Windows). A backend whose toolkit counts otherwise (the
// application kit's y grows upward) converts at its boundary.

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle functions behave as Quartz's do: a negative width or height is read as a
// rectangle that extends the other way, and width and height are magnitudes.
inline double rectWidth(const Rect& r) { return std::fabs(r.width); }
inline double rectHeight(const Rect& r) { return std::fabs(r.height); }
inline double rectMinX(const Rect& r) { return r.width < 0 ? r.x + r.width : r.x; }
inline double rectMinY(const Rect& r) { return r.height < 0 ? r.y + r.height : r.y; }
inline double rectMaxX(const Rect& r) { return rectMinX(r) + rectWidth(r); }
inline double rectMaxY(const Rect& r) { return rectMinY(r) + rectHeight(r); }
inline double rectMidX(const Rect& r) { return rectMinX(r) + 0.5 * rectWidth(r); }
// A point on the minimum edges is inside; one on the maximum edges is outside.
inline bool rectContainsPoint(const Rect& r, Point p) {
    return p.x >= rectMinX(r) && p.x < rectMaxX(r) && p.y >= rectMinY(r) && p.y < rectMaxY(r);
}

// ---------------------------------------------------------------------------------------------
// Events, in the Quartz numbering. A backend maps its own codes onto these.

// The priority a run-loop source is added with; 0, the run loop's default.
inline constexpr long kRunLoopSourceOrderDefault = 0;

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

using EventMask = std::uint64_t;
constexpr EventMask eventMaskBit(EventType type) { return EventMask{1} << type; }

// The flag word in the Quartz bit layout.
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

// Virtual key codes in the macOS numbering.
using KeyCode = std::int64_t;
inline constexpr KeyCode kKeyLeftArrow = 123;
inline constexpr KeyCode kKeyRightArrow = 124;

// The event view the handler reads. The backend fills it from the native event before the
// callback runs; reading it costs no call across the seam. The handler gives back the very
// pointer it received to let the native event pass, or nullptr to swallow it.
struct Event {
    EventType type = 0;
    EventFlags flags = 0;
    KeyCode keyCode = 0;
    Point location;
};

// ---------------------------------------------------------------------------------------------
// Event taps and synthetic input (Quartz Event Services and their X11 counterparts).

enum class EventTapLocation { hid = 0, session = 1, annotatedSession = 2 };
enum class EventTapPlacement { headInsert = 0, tailAppend = 1 };
enum class EventTapOptions { defaultTap = 0, listenOnly = 1 };
enum class EventSourceState { combinedSession = 0, hidSystem = 1 };
enum class MouseButton { left = 0, right = 1, center = 2 };

// The proxy a tap hands its callback; nothing here uses it.
struct EventTapProxy;
// Gives back the event to pass on, or nullptr to swallow it.
using EventTapCallback = Event* (*)(EventTapProxy* proxy, EventType type, Event* event,
                                    void* userInfo);

// Handles. Destroying one releases what the OS made. A tap whose handle is destroyed delivers
// nothing more, and its source, if the run loop has it, goes with it (the core drops a tap only
// to replace it); destroying a source's handle alone does not detach the source. A factory that
// gives nullptr made nothing: there is nothing to release and nothing to retry with; each caller
// below says what it does instead.
class EventTapHandle {
public:
    virtual ~EventTapHandle() = default;
};
class RunLoopSourceHandle {
public:
    virtual ~RunLoopSourceHandle() = default;
};
class EventSourceHandle {
public:
    virtual ~EventSourceHandle() = default;
};
class SyntheticEvent {
public:
    virtual ~SyntheticEvent() = default;
};

class EventServices {
public:
    virtual ~EventServices() = default;
    // An active or listening tap, or nullptr when the OS refuses one (no trust, or on X11 a key
    // grab held by another client); the caller then has no tap and may try again later.
    virtual std::unique_ptr<EventTapHandle> createEventTap(EventTapLocation location,
                                                           EventTapPlacement placement,
                                                           EventTapOptions options, EventMask mask,
                                                           EventTapCallback callback,
                                                           void* userInfo) = 0;
    virtual void setTapEnabled(EventTapHandle& tap, bool enabled) = 0;
    // Whether the tap delivers events now. Still false right after setTapEnabled(tap, true), it
    // means the OS no longer honours this tap (macOS may keep a tap made before the
    // Accessibility permission was taken away switched off; on X11 another client may have taken
    // the arrow keys' grab): the core then drops the tap and makes a new one.
    virtual bool isTapEnabled(EventTapHandle& tap) = 0;
    // Whether the core needs the tap's left-mouse-downs now: only while a teaching click is
    // awaited. A tap starts with them not needed, and the core says so each time that changes.
    // A backend may stop delivering them while they are not needed (X11: watching the button
    // presses makes every click of the desktop slower) or go on delivering them (macOS: the
    // mask is fixed when the tap is made); the core passes a mouse-down it does not need.
    virtual void setTapNeedsMouseDowns(EventTapHandle& tap, bool needed) = 0;
    // A source for the tap, or nullptr; a tap without a source is never serviced, so the caller
    // drops such a tap. `order` is the source's priority among the run loop's sources (lower
    // runs first); the core always passes kRunLoopSourceOrderDefault.
    virtual std::unique_ptr<RunLoopSourceHandle> createRunLoopSource(EventTapHandle& tap,
                                                                     long order) = 0;
    // Attaches the source to the main run loop in the common modes.
    virtual void addSourceToMainRunLoop(RunLoopSourceHandle& source) = 0;
    // A fresh event source, or nullptr; a null source still makes usable events, so the caller
    // goes on with it.
    virtual std::unique_ptr<EventSourceHandle> createEventSource(EventSourceState state) = 0;
    // A mouse event from the source (which may be null) at `location` in display space, or
    // nullptr; the caller then posts nothing for it. The types the core makes:
    //  - kEventLeftMouseDown, kEventLeftMouseUp: the button pressed or released at `location`,
    //    the pointer moved there first;
    //  - kEventMouseMoved: the pointer moved to `location` with no button, as if the user had
    //    moved the mouse there: the windows it leaves and enters hear of it (a button's hover
    //    and tooltip end). The core posts one a moment after a translated arrow's click, to
    //    put the pointer back where it was when the key was pressed. macOS: a mouse-moved
    //    CGEvent, not CGWarpMouseCursorPosition, which tells no window and holds the user's own
    //    mouse still for a moment; X11: an XTest motion; Windows: SendInput with
    //    MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK.
    virtual std::unique_ptr<SyntheticEvent> createMouseEvent(EventSourceHandle* source,
                                                             EventType type, Point location,
                                                             MouseButton button) = 0;
    // Posts the event into the input stream as if it came from the hardware. The down and up
    // of one click are posted one after the other with nothing between; a backend may hold
    // them and hand them to the system together, in order, before it next waits for input.
    virtual void postEvent(EventTapLocation location, SyntheticEvent& event) = 0;
    // Where the pointer is now, in display space, or nothing when the OS does not say. Asked
    // before the pointer is put back after a click: a pointer the user has moved since then is
    // left where they put it. Not on the path of a key. macOS: the location of a new null
    // event; X11: XQueryPointer on the root; Windows: GetCursorPos.
    virtual std::optional<Point> currentPointerLocation() = 0;
};

// ---------------------------------------------------------------------------------------------
// The window list (Quartz Window Services; EWMH on X11).

using WindowListOptions = std::uint32_t;
inline constexpr WindowListOptions kWindowListOnScreenOnly = 1;
inline constexpr WindowListOptions kWindowListExcludeDesktopElements = 16;
using WindowID = std::uint32_t;
inline constexpr WindowID kNullWindowID = 0;

// One entry of the window list. Each field is absent when the OS gave it no value or a value of
// the wrong kind; `bounds` is present only when all four of X, Y, Width and Height are numbers.
struct WindowInfo {
    std::optional<std::int32_t> ownerPID;
    std::optional<std::int64_t> layer;  // 0 = normal windows; others are panels, docks, menus...
    std::optional<Rect> bounds;         // display space
    std::optional<std::string> ownerName;
    // Clicks on it land on whatever lies beneath, as if it were not there: a window made
    // transparent to the mouse (the agent's own message panel is one). macOS: a window of the
    // agent's own that ignores mouse events; X11: a window whose input shape is empty.
    bool letsClicksThrough = false;
};

class WindowServices {
public:
    virtual ~WindowServices() = default;
    // The windows front to back, or nothing when the OS gives no list (or one of the wrong
    // shape). With kWindowListOnScreenOnly only windows now on screen (not minimised, hidden or
    // on another desktop); with kWindowListExcludeDesktopElements no desktop icons or backdrop.
    // `relativeToWindow` is kNullWindowID: the whole list.
    virtual std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOptions options,
                                                                  WindowID relativeToWindow) = 0;
    // The monitors' rectangles in display space, whole (menu bar, docks and panels included), in
    // no particular order; nothing when the OS does not say. A point outside every one of them is
    // on no screen: a click posted there would land wherever the OS clamps the pointer. Asked
    // inside the tap callback while the event is held, so a backend answers from what it keeps
    // current, not with a round trip of its own where it can help it. macOS: CGDisplayBounds of
    // the active displays; X11: the RandR monitors, else the root window; Windows:
    // EnumDisplayMonitors, in physical pixels.
    virtual std::optional<std::vector<Rect>> monitorAreas() = 0;
};

// ---------------------------------------------------------------------------------------------
// Accessibility trust.

class AccessibilityServices {
public:
    virtual ~AccessibilityServices() = default;
    virtual bool isProcessTrusted() = 0;
    // With `prompt`, an untrusted process makes the system show its own prompt.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;
};

// ---------------------------------------------------------------------------------------------
// Workspace and processes.

using ProcessID = std::int32_t;

struct RunningApplication {
    ProcessID processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual std::optional<RunningApplication> runningApplication(ProcessID pid) = 0;
    // The agent's own process identifier.
    virtual ProcessID currentProcessIdentifier() = 0;
    // Whether the application waits for input with none of it unread: it has taken every event
    // posted to it so far (a click, say). True when the OS cannot tell, or the process is gone.
    // Linux: its main thread sleeps (state S in /proc); Windows: WaitForInputIdle with no wait;
    // macOS cannot tell.
    virtual bool isWaitingForInput(ProcessID pid) = 0;
};

// ---------------------------------------------------------------------------------------------
// The main queue: blocks run on the main thread after the code that queued them has returned.

class WorkItem {
public:
    // Releasing the handle does not cancel the scheduled block.
    virtual ~WorkItem() = default;
    // The block will not run. Cancelling an item that has already run does nothing.
    virtual void cancel() = 0;
};

class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs the block once, `seconds` from now, unless the returned item is cancelled first.
    virtual std::unique_ptr<WorkItem> scheduleAfter(double seconds,
                                                    std::function<void()> block) = 0;
};

// ---------------------------------------------------------------------------------------------
// Preferences: a data value (raw bytes, not necessarily text) under a key.

class Preferences {
public:
    virtual ~Preferences() = default;
    // The bytes stored under the key, or nothing when there is none, when the stored value is
    // not a data value, or when it cannot be read. Once setData has taken a value, this gives
    // that value, even while a backend is still carrying it to the disk.
    virtual std::optional<std::string> dataForKey(std::string_view key) = 0;
    // Replaces the value under the key whole. False when it could not be stored; the previous
    // value is then left as it was.
    virtual bool setData(std::string_view key, std::string_view bytes) = 0;
    // Keeps `bytes`, a value of the key that the core could not read, beside the key under a
    // name of its own that says so (the key, ".unreadable-" and the date and time), replacing
    // nothing, before the core writes a new value under the key. Says on standard error where
    // the copy is, in full. Gives the name the user finds it under (a file's name beside the
    // stored one, another key of the same preferences), or nothing, after saying why on
    // standard error, when the copy could not be made.
    virtual std::optional<std::string> keepUnreadable(std::string_view key,
                                                      std::string_view bytes) = 0;
};

// ---------------------------------------------------------------------------------------------
// The status menu: the agent's icon where the desktop keeps such icons (the menu bar, a system
// tray, the notification area) and the menu it opens. The core describes the menu as a model;
// each backend draws it with its own toolkit and tells the core when it opens and what is
// picked.

enum class MenuAction {
    learnNext,
    learnPrevious,
    toggleEnabled,
    removeCurrentProfile,
    checkPermission,
    quit,
};

// One entry of the menu as the user sees it. A separator has no title and no action; an entry
// without an action (the status line) is drawn greyed out whatever `enabled` says.
struct MenuEntry {
    std::string title;
    std::optional<MenuAction> action;
    bool enabled = true;
    bool separator = false;
    // One letter: the entry's shortcut with the platform's usual modifier (Command on a Mac,
    // Control elsewhere); empty for none.
    std::string keyEquivalent;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The whole menu, top to bottom.
struct MenuModel {
    std::vector<MenuEntry> entries;
    friend bool operator==(const MenuModel&, const MenuModel&) = default;
};

// What the user does with the menu, told on the main thread.
class MenuEvents {
public:
    virtual ~MenuEvents() = default;
    // The menu is about to be drawn: gives the model to draw it from, as things stand now.
    virtual MenuModel menuWillOpen() = 0;
    // An enabled entry with an action was picked.
    virtual void menuPicked(MenuAction action) = 0;
};

class StatusMenu {
public:
    virtual ~StatusMenu() = default;
    // Puts the agent's icon, a book named `name` (its accessible name; on X11 and Windows its
    // tooltip too), where the desktop keeps such icons, with a menu drawn from `model`; from
    // then on `events` hears of each opening and each pick, until the program ends. Called once,
    // at launch. False when the system gives no place for the icon at all, which the core
    // treats as a fatal internal error; a desktop that merely has no tray yet is no such failure
    // (the icon appears when one starts).
    virtual bool show(std::string_view name, const MenuModel& model, MenuEvents& events) = 0;
};

// ---------------------------------------------------------------------------------------------
// The message panel: one dark panel with one or two lines of white text, centred, that
// floats above ordinary windows (on every desktop and beside full-screen windows too), lets
// clicks through to whatever lies beneath and never takes the focus. The core chooses its text,
// its place and when it hides; the backend draws it.

class MessagePanel {
public:
    virtual ~MessagePanel() = default;
    // The area the core places the panel in, in display space: the main screen less the menu
    // bar and the Dock on a Mac; the work area of the monitor that holds the active window (else
    // the pointer's) less docks and panels elsewhere; nothing when there is no screen.
    virtual std::optional<Rect> placementArea() = 0;
    // Shows `text` in the panel, in front of other windows, without activating the agent; at
    // `frame` (display space), or where it last was when the core has no place for it. The panel
    // is always kMessagePanelWidth x kMessagePanelHeight.
    virtual void show(std::string_view text, std::optional<Rect> frame) = 0;
    virtual void hide() = 0;
};

inline constexpr double kMessagePanelWidth = 440;
inline constexpr double kMessagePanelHeight = 72;

// ---------------------------------------------------------------------------------------------
// The application: activation, termination, the modal alert.

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
};

struct AlertContent {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttonTitles;
};

class Application {
public:
    virtual ~Application() = default;
    virtual void setDelegate(ApplicationDelegate* delegate) = 0;
    // Runs the event loop; does not return while the program runs.
    virtual void run() = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual void activateIgnoringOtherApps(bool flag) = 0;
    // Runs the alert modally; returns when the user dismisses it, with the index of the button.
    virtual int runModalAlert(const AlertContent& alert) = 0;
    virtual void terminate() = 0;
};

// ---------------------------------------------------------------------------------------------
// The decision log: a debug switch of a backend. For each arrow key-down the handler sees, one
// line in the core's words says why the key passed or where it clicked. No other key is ever
// told. Without a log (the normal run) nothing is composed.

class DecisionLog {
public:
    virtual ~DecisionLog() = default;
    virtual void log(std::string_view line) = 0;
};

// ---------------------------------------------------------------------------------------------

// The services of one backend, handed to the core by reference. The backend outlives the core.
struct Platform {
    EventServices& events;
    WindowServices& windows;
    AccessibilityServices& accessibility;
    Workspace& workspace;
    MainQueue& mainQueue;
    Preferences& preferences;
    StatusMenu& statusMenu;
    MessagePanel& messagePanel;
    Application& application;
    DecisionLog* decisionLog = nullptr;  // none unless the backend was asked for one
};

}  // namespace lumart
