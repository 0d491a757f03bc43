// The OS-neutral services that profiles/, input/, hud/ and app/ call, and nothing else.
//
// Everything here is called on the main thread only. Values cross this seam, never OS objects:
// each backend (macos, x11, sim) converts its native events, window dictionaries and widgets at
// its boundary, once. What the OS owns (a tap, a run-loop source, a synthetic event, an event
// source, a work item, a widget) reaches the core as a handle released by its destructor.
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
// Geometry. Two spaces, both in points (doubles):
//  - display space: origin at the top-left corner of the main display, y growing downward.
//    Window bounds, event locations and posted clicks are in it (Quartz's global display space;
//    root-window coordinates on X11).
//  - screen space: origin at the bottom-left corner of the main display, y growing upward (the
//    application kit's). Only the HUD's panel frame and the main screen's visible frame are in
//    it. With H the height of the main display, a rectangle (x, y, w, h) in one space is
//    (x, H - y - h, w, h) in the other.
// Every Rect below says which space it is in.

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
// The status item and its menu.

enum class MenuAction {
    learnNext,
    learnPrevious,
    toggleEnabled,
    removeCurrentProfile,
    checkPermission,
    quit,
};

// Receives an item's action when the user picks it.
class MenuTarget {
public:
    virtual ~MenuTarget() = default;
    virtual void performMenuAction(MenuAction action) = 0;
};

class Menu;

// Told just before the menu is shown.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuWillOpen(Menu& menu) = 0;
};

class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual std::string title() const = 0;
    virtual void setTitle(std::string_view title) = 0;
    virtual std::optional<MenuAction> action() const = 0;
    virtual std::string keyEquivalent() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual MenuTarget* target() const = 0;
    virtual void setTarget(MenuTarget* target) = 0;
    virtual bool isSeparator() const = 0;
};

class Menu {
public:
    virtual ~Menu() = default;
    virtual void setDelegate(MenuDelegate* delegate) = 0;
    virtual void addItem(std::shared_ptr<MenuItem> item) = 0;
    virtual std::shared_ptr<MenuItem> addItemWithTitle(std::string_view title,
                                                       std::optional<MenuAction> action,
                                                       std::string_view keyEquivalent) = 0;
    // In insertion order.
    virtual std::vector<std::shared_ptr<MenuItem>> itemArray() const = 0;
};

// A system-symbol image; the backend draws it (or its nearest equivalent).
struct SymbolImage {
    std::string name;
    std::string accessibilityDescription;
    friend bool operator==(const SymbolImage&, const SymbolImage&) = default;
};

class StatusBarButton {
public:
    virtual ~StatusBarButton() = default;
    virtual void setImage(std::optional<SymbolImage> image) = 0;
    virtual std::optional<SymbolImage> image() const = 0;
    virtual void setTitle(std::string_view title) = 0;
};

// The application kit's length for a square status item (as wide as the bar is high). The macOS
// backend passes it through; the X11 tray icon is square anyway.
inline constexpr double kSquareStatusItemLength = -2;

class StatusItem {
public:
    virtual ~StatusItem() = default;
    // May be absent; the caller then sets neither image nor title.
    virtual StatusBarButton* button() = 0;
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    // Never nullptr on a working system: the caller treats nullptr as a fatal internal error.
    virtual std::unique_ptr<StatusItem> statusItemWithLength(double length) = 0;
    // The named system symbol, or nothing when the OS has no such image.
    virtual std::optional<SymbolImage> systemSymbolImage(
        std::string_view name, std::string_view accessibilityDescription) = 0;
    virtual std::shared_ptr<Menu> createMenu() = 0;
    virtual std::shared_ptr<MenuItem> createMenuItem(std::string_view title,
                                                     std::optional<MenuAction> action,
                                                     std::string_view keyEquivalent) = 0;
    virtual std::shared_ptr<MenuItem> separatorItem() = 0;
};

// ---------------------------------------------------------------------------------------------
// A panel with one label (the HUD), and the main screen.

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class FontWeight { regular, medium, semibold, bold };
enum class TextAlignment { left, center, right };

// The application kit's raw values for the HUD panel. The macOS backend passes them through;
// the X11 backend maps them onto window flags (a non-activating panel is a tool window that takes
// no focus; the floating level and every-desktop behaviour are stays-on-top and sticky).
inline constexpr std::uint64_t kWindowStyleMaskNonactivatingPanel = 128;
inline constexpr int kBackingStoreBuffered = 2;
inline constexpr int kFloatingWindowLevel = 3;
inline constexpr std::uint64_t kCollectionBehaviorCanJoinAllSpaces = 1;
inline constexpr std::uint64_t kCollectionBehaviorFullScreenAuxiliary = 256;

class Label {
public:
    virtual ~Label() = default;
    virtual void setTextColor(Color color) = 0;
    virtual void setFont(double pointSize, FontWeight weight) = 0;
    virtual void setAlignment(TextAlignment alignment) = 0;
    virtual void setMaximumNumberOfLines(int lines) = 0;
    virtual void setTranslatesAutoresizingMaskIntoConstraints(bool translates) = 0;
    virtual void setStringValue(std::string_view text) = 0;
    virtual std::string stringValue() const = 0;
};

// Geometry in screen space (origin bottom-left, y up).
class Panel {
public:
    virtual ~Panel() = default;
    virtual void setLevel(int level) = 0;
    virtual void setCollectionBehavior(std::uint64_t behavior) = 0;
    virtual void setOpaque(bool opaque) = 0;
    virtual void setBackgroundColor(Color color) = 0;
    virtual void setHasShadow(bool hasShadow) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual void setHidesOnDeactivate(bool hides) = 0;
    virtual bool hasContentView() const = 0;
    // Adds the label to the content view.
    virtual void addSubview(Label& label) = 0;
    // Activates together: label.leading = content.leading + leading,
    // label.trailing = content.trailing + trailing, label.centerY = content.centerY + centerY.
    virtual void activateLabelConstraints(Label& label, double leading, double trailing,
                                          double centerY) = 0;
    virtual Rect frame() const = 0;
    virtual void setFrameOrigin(Point origin) = 0;
    // Shows the panel in front without activating the agent.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
};

class Screens {
public:
    virtual ~Screens() = default;
    // Never nullptr: a backend that cannot make a window gives one that draws nothing.
    // `contentRect` is in screen space.
    virtual std::unique_ptr<Panel> createPanel(Rect contentRect, std::uint64_t styleMask,
                                               int backing, bool defer) = 0;
    virtual std::unique_ptr<Label> createLabel(std::string_view text) = 0;
    // The main screen's frame less the menu bar and the Dock (on X11, the work area less panels
    // and trays), in screen space (origin bottom-left, y up; the X11 backend flips its
    // root-window geometry), or nothing without a main screen.
    virtual std::optional<Rect> mainScreenVisibleFrame() = 0;
};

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
    StatusBar& statusBar;
    Screens& screens;
    Application& application;
    DecisionLog* decisionLog = nullptr;  // none unless the backend was asked for one
};

}  // namespace lumart
